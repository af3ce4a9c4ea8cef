# Front door: `make run` starts the program, `make test` builds and runs every test.
# `make sanitize` runs every test again built with ASan and UBSan; `make fuzz` runs each
# fuzz harness for FUZZ_SECONDS. Both share one clang build tree.
PACKAGES := g++ cmake ninja-build qt6-base-dev qt6-base-dev-tools libgl-dev libqt6svg6 \
            fonts-noto-cjk openssl ca-certificates python3 python3-pytest python3-aiosmtpd \
            postfix dovecot-core

CLANG_PACKAGES := clang libclang-rt-14-dev

BUILD := build
CLANG_BUILD := build-clang
FUZZ_SECONDS := 20
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps clang-deps build clang-build test sanitize fuzz run screenshots clean

# Installs whichever of the packages $(1) are missing.
define install_missing
@missing=$$(for p in $(1); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get update -q && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $$missing; \
	fi
endef

deps:
	$(call install_missing,$(PACKAGES))

clang-deps: deps
	$(call install_missing,$(CLANG_PACKAGES))

build: deps
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure

# Sanitizer findings stop the test; leaks are reported except those the suppression
# file traces to system libraries.
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1 \
                 LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/lsan.supp:print_suppressions=0 \
                 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

clang-build: clang-deps
	@[ -f $(CLANG_BUILD)/build.ninja ] || CC=clang CXX=clang++ cmake -S . -B $(CLANG_BUILD) -G Ninja \
	  -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" \
	  -DRUMBLA_SANITIZE=ON -DRUMBLA_FUZZ=ON

sanitize: clang-build
	cmake --build $(CLANG_BUILD)
	cd $(CLANG_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure

fuzz: clang-build
	cmake --build $(CLANG_BUILD) --target fuzzers
	$(SANITIZER_ENV) fuzz/run-fuzzers.sh $(CLANG_BUILD) $(FUZZ_SECONDS)

# The live section must exist before the program opens it; rumbla-companion feeds it.
run: build
	@build/bin/rumbla-companion create
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  echo "No display (DISPLAY and WAYLAND_DISPLAY unset): starting on Qt's offscreen platform as a headless relay."; \
	  QT_QPA_PLATFORM=offscreen exec $(BUILD)/bin/rumbla; \
	else \
	  exec $(BUILD)/bin/rumbla; \
	fi

screenshots: build
	QT_QPA_PLATFORM=offscreen $(BUILD)/bin/rumbla-screenshots docs/screenshots

clean:
	rm -rf $(BUILD) $(CLANG_BUILD)
