# The Debian package: `cpack -G DEB` in the build folder.
set(KORVANE_PACKAGE_MAINTAINER "Korvane VAD Updater maintainers <vad-updater@korvane.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME "korvane-vad-updater")
set(CPACK_PACKAGE_VENDOR "Korvane")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${KORVANE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware updater for the VAD controller of Korvane docks")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "korvane-vad-updater")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KORVANE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Firmware updater for the VAD controller of Korvane docks
Installs signed VAD firmware on the USB-PD controller of a Korvane dock
(USB 0451:ACE1) over USB, without root.
.
This package holds korvane-vad-updater, a small Qt window for one dock at a time;
korvane-vad, a command line for terminals and scripts with JSON output;
korvane-vad-sim, a virtual dock for trying both without hardware; a udev
rule that gives the logged-in user access to the controller; a desktop
entry, icons and man pages.")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Libraries come from dpkg-shlibdeps; these are needed at run time without being linked:
# the window's X11/Wayland platform plugins and the virtual dock's USB preload library.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, umockdev")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n")  # Wayland sessions; Qt's own dialog texts translated
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "udev")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${CMAKE_CURRENT_SOURCE_DIR}/debian/postinst;${CMAKE_CURRENT_SOURCE_DIR}/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_GENERATOR "DEB")
include(CPack)
