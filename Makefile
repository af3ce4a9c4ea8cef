# Front door: `make run` starts the program, `make test` builds and runs every test.
PACKAGES := g++ cmake ninja-build qt6-base-dev qt6-base-dev-tools libgl-dev libqt6svg6 \
            fonts-noto-cjk qt6-translations-l10n openssl ca-certificates python3 python3-pytest python3-aiosmtpd \
            postfix dovecot-core

BUILD := build
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps build test run screenshots clean

deps:
	@missing=$$(for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get update -q && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $$missing; \
	fi

build: deps
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure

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
	rm -rf $(BUILD)
