# The Debian packages: `cpack -G DEB` in the build folder writes one package per install
# component (packaging/CMakeLists.txt says which file goes where):
#   korvane-vad-updater  the window, the command line, the udev rule and the desktop files;
#   korvane-vad-sim      the virtual dock, for trying the tools without hardware.
# The version has no Debian revision: these are native packages.
set(KORVANE_PACKAGE_MAINTAINER "Korvane VAD Updater maintainers <vad-updater@korvane.invalid>"
    CACHE STRING "Maintainer field of the Debian packages")

set(CPACK_PACKAGE_NAME "korvane-vad-updater")
set(CPACK_PACKAGE_VENDOR "Korvane")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${KORVANE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/korvane/vad-updater")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "korvane-vad-updater")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# Debian ships programs stripped; the debug information stays in the build folder.
set(CPACK_STRIP_FILES ON)
# No CPACK_PACKAGE_DESCRIPTION_SUMMARY: CPack would put it in front of each package's own
# description, and both packages would have the same, duplicated, synopsis.

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${KORVANE_UPDATER_COMPONENT})
if(TARGET korvane-vad-sim)
  list(APPEND CPACK_COMPONENTS_ALL ${KORVANE_SIM_COMPONENT})
endif()

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KORVANE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Libraries come from dpkg-shlibdeps; the Depends below are needed at run time without
# being linked.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Component variables are named after the component in upper case.
string(TOUPPER "${KORVANE_UPDATER_COMPONENT}" updater)
string(TOUPPER "${KORVANE_SIM_COMPONENT}" sim)

# The first line is the synopsis; lines stay within 80 columns.
set(CPACK_DEBIAN_${updater}_PACKAGE_NAME "korvane-vad-updater")
set(CPACK_DEBIAN_${updater}_DESCRIPTION
    "firmware updater for the VAD controller of Korvane docks
Installs signed VAD firmware on the USB-PD controller of a Korvane dock
(USB 0451:ACE1 or 3171:ACE1) over USB, without root.
.
This package holds korvane-vad-updater, a small Qt window for one dock at a
time; korvane-vad, a command line for terminals and scripts with JSON output;
a udev rule that gives the user at the seat access to the controller; a
desktop entry, AppStream metadata, icons, man pages and shell completions.")
# The window's X11/Wayland platform plugins are loaded, not linked.
set(CPACK_DEBIAN_${updater}_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Wayland sessions; Qt's own dialog texts translated.
set(CPACK_DEBIAN_${updater}_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n")
set(CPACK_DEBIAN_${updater}_PACKAGE_SUGGESTS "korvane-vad-sim, udev")
set(CPACK_DEBIAN_${updater}_PACKAGE_CONTROL_EXTRA
    "${CMAKE_CURRENT_SOURCE_DIR}/debian/postinst;${CMAKE_CURRENT_SOURCE_DIR}/debian/postrm")

set(CPACK_DEBIAN_${sim}_PACKAGE_NAME "korvane-vad-sim")
set(CPACK_DEBIAN_${sim}_PACKAGE_SOURCE "korvane-vad-updater")
set(CPACK_DEBIAN_${sim}_DESCRIPTION
    "virtual Korvane dock for trying the VAD firmware updater
Emulates the USB-PD controller of a Korvane dock on an emulated USB bus, so
that korvane-vad and korvane-vad-updater can be tried and tested with no
hardware attached. Faults can be injected: result codes, busy time, stalls,
short replies, unplugging and latency.
.
korvane-vad-sim make-image writes signed firmware files for the virtual dock.")
# The launcher preloads umockdev's library into the program it runs.
set(CPACK_DEBIAN_${sim}_PACKAGE_DEPENDS "umockdev")
set(CPACK_DEBIAN_${sim}_PACKAGE_RECOMMENDS "korvane-vad-updater")

set(CPACK_GENERATOR "DEB")
include(CPack)
