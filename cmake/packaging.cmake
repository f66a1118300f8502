# `cpack -G DEB` in a configured build folder makes the Debian package of the installed tree.
# Its dependencies are found by dpkg-shlibdeps from the libraries the program links.
set(CPACK_PACKAGE_NAME orvan-testvale-panel)
set(CPACK_PACKAGE_VENDOR Orvan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Control panel of the Orvan Testvale local exam server")
set(CPACK_PACKAGE_DESCRIPTION
    "Shows whether the Orvan Testvale exam server runs, starts, stops and restarts it, shows the \
address that exam machines open (also full screen with a QR code), checks the machine and \
installs new versions of the server. Needs the exam server tool at ${TESTVALE_CLI_PATH}.")
set(CPACK_PACKAGE_CONTACT "${ORVAN_SUPPORT_EMAIL}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Orvan Testvale")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Orvan <${ORVAN_SUPPORT_EMAIL}>")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${ORVAN_MAKER_DOMAIN}/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The administrator prompt on Linux, and the native platform plug-in of Wayland sessions.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec, qt6-wayland")

if(NOT CPACK_GENERATOR)
    set(CPACK_GENERATOR DEB)
endif()
include(CPack)
