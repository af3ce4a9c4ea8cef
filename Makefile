# Front door: `make run` starts the program, `make test` builds and runs every test,
# `make package` builds the Debian package. `make sanitize` runs every test again built
# with ASan and UBSan; `make fuzz` runs each fuzz harness for FUZZ_SECONDS. Both share
# one clang build tree.

# What building and running need.
RUN_PACKAGES := g++ cmake ninja-build qt6-base-dev qt6-base-dev-tools qt6-websockets-dev libgl-dev zlib1g-dev \
                libqt6svg6 fonts-noto-cjk qt6-translations-l10n openssl ca-certificates
# What building the Debian package needs on top (dpkg-shlibdeps; file, which cpack uses).
PACKAGE_PACKAGES := dpkg-dev file
# What the tests need on top: real SMTP servers, the Python test runner, and the tools
# that check the installed tree and the package.
TEST_PACKAGES := python3 python3-pytest python3-aiosmtpd python3-websockets postfix dovecot-core \
                 desktop-file-utils appstream lintian man-db systemd $(PACKAGE_PACKAGES)
# What the sanitizer suite and the fuzzers need on top (llvm-14: the symbolizer).
CLANG_PACKAGES := clang libclang-rt-14-dev llvm-14

BUILD := build
CLANG_BUILD := build-clang
FUZZ_SECONDS := 20
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
# In CI (CI set in the environment) a warning fails the build. Always given, ON or OFF, so
# a build folder configured once in CI does not keep it.
WARNINGS_AS_ERRORS := $(if $(CI),ON,OFF)
CONFIGURE := cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
             -DCMAKE_COMPILE_WARNING_AS_ERROR=$(WARNINGS_AS_ERRORS)

# $(call install,PACKAGES): apt-get installs those that are missing.
define install
	@missing=$$(for p in $(1); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get update -q && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $$missing; \
	fi
endef

.PHONY: run test package sanitize fuzz clang-build screenshots clean

# The program creates its live section when it starts; rumbla-companion or rumbla-feed feeds it.
# Without a display it falls back to Qt's offscreen platform by itself and says so.
run:
	$(call install,$(RUN_PACKAGES))
	$(CONFIGURE) -DRUMBLA_BUILD_TESTS=OFF
	cmake --build $(BUILD)
	exec $(BUILD)/bin/rumbla

# Configured every time: a build folder left with tests off by make run gets them back.
test:
	$(call install,$(RUN_PACKAGES) $(TEST_PACKAGES))
	$(CONFIGURE) -DRUMBLA_BUILD_TESTS=ON
	cmake --build $(BUILD)
	cd $(BUILD) && ctest --output-on-failure

# Sanitizer findings stop the test; leaks are reported except those the suppression
# file traces to system libraries. The symbolizer puts file and line into reports.
# $(call sanitizer_env,OPTIONS) adds OPTIONS to ASan's and UBSan's own.
sanitizer_env = ASAN_OPTIONS=detect_leaks=1$(1) \
                ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer \
                LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/lsan.supp:print_suppressions=0 \
                UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1$(1)
# Every report of the suite lands here, from the tests and from the programs they start,
# so a report from a passing test or a child process fails the run too.
SANITIZER_REPORTS := $(CURDIR)/$(CLANG_BUILD)/sanitizer-reports

clang-build:
	$(call install,$(RUN_PACKAGES) $(TEST_PACKAGES) $(CLANG_PACKAGES))
	@[ -f $(CLANG_BUILD)/build.ninja ] || CC=clang CXX=clang++ cmake -S . -B $(CLANG_BUILD) -G Ninja \
	  -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" \
	  -DCMAKE_COMPILE_WARNING_AS_ERROR=OFF -DRUMBLA_BUILD_TESTS=ON -DRUMBLA_SANITIZE=ON -DRUMBLA_FUZZ=ON

sanitize: clang-build
	cmake --build $(CLANG_BUILD)
	rm -rf $(SANITIZER_REPORTS) && mkdir -p $(SANITIZER_REPORTS)
	@status=0; \
	(cd $(CLANG_BUILD) && $(call sanitizer_env,:log_path=$(SANITIZER_REPORTS)/report) \
	  ctest --output-on-failure) || status=$$?; \
	for report in $(SANITIZER_REPORTS)/*; do \
	  [ -f "$$report" ] || continue; cat "$$report"; status=1; \
	done; \
	[ $$status = 0 ] && echo "No sanitizer report."; exit $$status

fuzz: clang-build
	cmake --build $(CLANG_BUILD) --target fuzzers
	$(call sanitizer_env) fuzz/run-fuzzers.sh $(CLANG_BUILD) $(FUZZ_SECONDS)

package:
	$(call install,$(RUN_PACKAGES) $(PACKAGE_PACKAGES))
	$(CONFIGURE) -DRUMBLA_BUILD_TESTS=OFF
	cmake --build $(BUILD)
	cd $(BUILD) && cpack -G DEB

screenshots:
	$(call install,$(RUN_PACKAGES))
	@[ -f $(BUILD)/build.ninja ] || $(CONFIGURE) -DRUMBLA_BUILD_TESTS=OFF
	cmake --build $(BUILD) --target rumbla-screenshots
	QT_QPA_PLATFORM=offscreen $(BUILD)/bin/rumbla-screenshots docs/screenshots

clean:
	rm -rf $(BUILD) $(CLANG_BUILD)
