# cpack -G DEB (make package): one Debian package from the install rules.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rumbla)
set(CPACK_PACKAGE_VENDOR "The Rumbla developers")
set(CPACK_PACKAGE_CONTACT "The Rumbla developers <rumbla@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack puts the project's description first, as the synopsis, then this text.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Rumbla runs beside an earthquake early-warning receiver. For every warning
report it decides, by magnitude, predicted intensity and warning areas,
whether the report is worth a mail, composes a subject and a body from the
chosen report items and delivers the mail over SMTP to every checked
recipient. It lives in the system tray with one settings window, or runs
headless.")
# Libraries the binaries link come from dpkg-shlibdeps; these are what Qt loads at run
# time: the platform plugins, its Japanese translation, the SVG plugins for the logo,
# and OpenSSL for STARTTLS.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n, libqt6svg6, libssl3")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
include(CPack)
