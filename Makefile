# Front door: `make run` starts the program, `make test` builds and runs every test,
# `make package` builds the Debian package.

# What building and running need.
RUN_PACKAGES := g++ cmake ninja-build qt6-base-dev qt6-base-dev-tools qt6-websockets-dev libgl-dev \
                libqt6svg6 fonts-noto-cjk qt6-translations-l10n openssl ca-certificates
# What building the Debian package needs on top (dpkg-shlibdeps; file, which cpack uses).
PACKAGE_PACKAGES := dpkg-dev file
# What the tests need on top: real SMTP servers, the Python test runner, and the tools
# that check the installed tree and the package.
TEST_PACKAGES := python3 python3-pytest python3-aiosmtpd postfix dovecot-core \
                 desktop-file-utils appstream lintian man-db $(PACKAGE_PACKAGES)

BUILD := build
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
CONFIGURE := cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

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

.PHONY: run test package screenshots clean

# The program creates its live section when it starts; rumbla-companion or rumbla-feed feeds it.
run:
	$(call install,$(RUN_PACKAGES))
	$(CONFIGURE) -DRUMBLA_BUILD_TESTS=OFF
	cmake --build $(BUILD)
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  echo "No display (DISPLAY and WAYLAND_DISPLAY unset): starting on Qt's offscreen platform as a headless relay."; \
	  QT_QPA_PLATFORM=offscreen exec $(BUILD)/bin/rumbla; \
	else \
	  exec $(BUILD)/bin/rumbla; \
	fi

# Configured every time: a build folder left with tests off by make run gets them back.
test:
	$(call install,$(RUN_PACKAGES) $(TEST_PACKAGES))
	$(CONFIGURE) -DRUMBLA_BUILD_TESTS=ON
	cmake --build $(BUILD)
	cd $(BUILD) && ctest --output-on-failure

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
	rm -rf $(BUILD)
