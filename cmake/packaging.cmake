# `cpack -G DEB` in a configured build folder makes the Debian package of the installed tree.
# Its dependencies are found by dpkg-shlibdeps from the libraries the program links.
set(CPACK_PACKAGE_NAME orvan-testvale-panel)
set(CPACK_PACKAGE_VENDOR Orvan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Control panel of the Orvan Testvale local exam server")
# Debian reads the description line by line; each stays under 80 characters.
set(CPACK_PACKAGE_DESCRIPTION "\
Shows whether the Orvan Testvale exam server runs, starts, stops and
restarts it, shows the address that exam machines open (also full screen
with a QR code), checks the machine and installs new versions of the
server. Every query and action is one run of the exam server's own tool,
${TESTVALE_CLI_PATH}, which comes with the exam server.")
set(CPACK_PACKAGE_CONTACT "${ORVAN_SUPPORT_EMAIL}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Orvan Testvale")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Orvan <${ORVAN_SUPPORT_EMAIL}>")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${ORVAN_MAKER_DOMAIN}/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# App, the engine and the state library are the panel's own, in its private folder: dpkg-shlibdeps
# looks there (relative to the staged tree) instead of warning that no package provides them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CPACK_PACKAGING_INSTALL_PREFIX}/${ORVAN_INSTALL_PKGDIR}/Frameworks")
string(REGEX REPLACE "^/" "" CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The administrator prompt on Linux, the native platform plug-in of Wayland sessions, and
# xdg-open, through which the links and "Open log folder" reach the desktop's programs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec, qt6-wayland, xdg-utils")
if(NOT CMAKE_INSTALL_PREFIX STREQUAL CPACK_PACKAGING_INSTALL_PREFIX AND NOT APPLE)
    # The manual page names the install folders; the package preset builds for /usr.
    message(STATUS "The manual page names ${CMAKE_INSTALL_PREFIX}, the Debian package installs into "
                   "${CPACK_PACKAGING_INSTALL_PREFIX}: make the package from the `package` preset")
endif()

# On macOS CPack makes the disk image: the bundle and a link to /Applications to drag it onto.
if(APPLE)
    set(CPACK_GENERATOR DragNDrop)
    set(CPACK_DMG_VOLUME_NAME "Orvan Testvale")
    set(CPACK_DMG_FORMAT UDZO)
    set(CPACK_PACKAGE_FILE_NAME "OrvanTestvale-${PROJECT_VERSION}")
    # The bundle is signed when it is built: stripping it now would break the signature.
    set(CPACK_STRIP_FILES OFF)
    # The bundle sits at the image's top, beside the link to /Applications.
    set(CPACK_PACKAGING_INSTALL_PREFIX "/")
endif()

if(NOT CPACK_GENERATOR)
    set(CPACK_GENERATOR DEB)
endif()
include(CPack)
