# What `cmake --install` puts in place, and the icons it needs.
#
# Linux layout under the prefix (the runner finds App in "Frameworks" beside its own folder):
#   lib/orvan-testvale/bin/Orvan_Testvale
#   lib/orvan-testvale/Frameworks/libApp.so, libOrvanEngine.so.0, libstate.so.0
#   lib/orvan-testvale/Resources/fonts (the cut typeface)
#   bin/orvan-testvale-panel -> ../lib/orvan-testvale/bin/Orvan_Testvale
#   share/applications, share/metainfo, share/icons/hicolor, share/polkit-1/actions
#   share/man/man1, share/doc/orvan-testvale-panel (copyright, changelog.gz),
#   share/orvan-testvale-panel/screenshots
# macOS: the application bundle at the prefix's top (cmake/macos_bundle.cmake).
include(GNUInstallDirs)

set(ORVAN_INSTALL_PKGDIR "${CMAKE_INSTALL_LIBDIR}/orvan-testvale" CACHE STRING
    "Private folder of the panel under the prefix (its bin and Frameworks)")
set(ORVAN_ICON_SIZES 16 22 24 32 48 64 128 256 512)
include(${PROJECT_SOURCE_DIR}/cmake/release_notes.cmake)
# Where AppStream finds the project beyond its homepage (placeholders on the maker's site; a
# distributor sets its own).
set(ORVAN_BUGTRACKER_URL "https://${ORVAN_MAKER_DOMAIN}/testvale/issues" CACHE STRING "Where problems are reported (AppStream)")
set(ORVAN_SOURCE_URL "https://${ORVAN_MAKER_DOMAIN}/testvale/source" CACHE STRING "Where the source code is browsed (AppStream)")
set(ORVAN_SCREENSHOT_BASE_URL "https://${ORVAN_MAKER_DOMAIN}/testvale/screenshots" CACHE STRING
    "Address under which the files of assets/screenshots are published (AppStream)")
set(ORVAN_FONT_LICENSES ${PROJECT_SOURCE_DIR}/assets/fonts/LICENSE-Inter.txt
                        ${PROJECT_SOURCE_DIR}/assets/fonts/LICENSE-MaterialIcons.txt
                        ${PROJECT_SOURCE_DIR}/assets/fonts/LICENSE-MaterialIconsOutlined.txt)

# The icon at every size, scaled from the logo by our own tool.
set(ORVAN_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(_icon_outputs ${ORVAN_ICON_DIR}/AppIcon.icns)
foreach(_size IN LISTS ORVAN_ICON_SIZES)
    list(APPEND _icon_outputs ${ORVAN_ICON_DIR}/hicolor/${_size}x${_size}/apps/${ORVAN_APP_ID}.png)
endforeach()
set(_logo ${PROJECT_SOURCE_DIR}/assets/brand/testvale.png)
add_custom_command(OUTPUT ${_icon_outputs}
    COMMAND icon-sizes hicolor ${_logo} ${ORVAN_ICON_DIR}/hicolor ${ORVAN_APP_ID} ${ORVAN_ICON_SIZES}
    COMMAND icon-sizes icns ${_logo} ${ORVAN_ICON_DIR}/AppIcon.icns
    DEPENDS icon-sizes ${_logo}
    COMMENT "Scaling the logo to the icon sizes"
    VERBATIM)
add_custom_target(app-icons ALL DEPENDS ${_icon_outputs})

if(APPLE)
    include(${PROJECT_SOURCE_DIR}/cmake/macos_bundle.cmake)
    return()
endif()

set(_pkg_bin ${ORVAN_INSTALL_PKGDIR}/bin)
set(_pkg_frameworks ${ORVAN_INSTALL_PKGDIR}/Frameworks)
foreach(_target Orvan_Testvale App OrvanEngine state)
    # One rule serves both folders: from Frameworks, ../Frameworks is Frameworks itself.
    set_target_properties(${_target} PROPERTIES INSTALL_RPATH "\$ORIGIN/../Frameworks")
endforeach()
install(TARGETS Orvan_Testvale RUNTIME DESTINATION ${_pkg_bin})
# The two libraries the runner and App link carry a versioned name (libstate.so.0), as
# dpkg-shlibdeps expects of every library a program needs; the unversioned link is for
# building against them and stays out of the install. App is opened by its file name.
set_target_properties(OrvanEngine state PROPERTIES SOVERSION ${PROJECT_VERSION_MAJOR})
install(TARGETS App LIBRARY DESTINATION ${_pkg_frameworks})
install(TARGETS OrvanEngine state LIBRARY DESTINATION ${_pkg_frameworks} NAMELINK_SKIP)
install(FILES ${ORVAN_FONT_FILES} DESTINATION ${ORVAN_INSTALL_PKGDIR}/Resources/fonts)

# The command on PATH is a relative link, so the tree works under any prefix and DESTDIR;
# the runner resolves its real folder from its own executable, the link followed.
if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}" OR IS_ABSOLUTE "${ORVAN_INSTALL_PKGDIR}")
    message(FATAL_ERROR "CMAKE_INSTALL_BINDIR and ORVAN_INSTALL_PKGDIR must be relative to the prefix")
endif()
file(RELATIVE_PATH _link_target "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${_pkg_bin}/Orvan_Testvale")
set(_link ${CMAKE_BINARY_DIR}/install-links/${ORVAN_LAUNCHER_NAME})
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-links)
file(CREATE_LINK ${_link_target} ${_link} SYMBOLIC)
install(FILES ${_link} DESTINATION ${CMAKE_INSTALL_BINDIR})

set(_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(ORVAN_SCREENSHOT_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/${ORVAN_LAUNCHER_NAME}/screenshots)
set(_generated ${CMAKE_BINARY_DIR}/packaging)
configure_file(${_packaging}/vn.orvan.testvale.desktop.in ${_generated}/${ORVAN_APP_ID}.desktop @ONLY)
configure_file(${_packaging}/vn.orvan.testvale.metainfo.xml.in ${_generated}/${ORVAN_APP_ID}.metainfo.xml @ONLY)
configure_file(${_packaging}/vn.orvan.testvale.policy.in ${_generated}/${ORVAN_APP_ID}.policy @ONLY)
install(FILES ${_generated}/${ORVAN_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_generated}/${ORVAN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# polkit reads only /usr/share/polkit-1/actions: a /usr/local install needs a copy there.
install(FILES ${_generated}/${ORVAN_APP_ID}.policy DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/actions)
install(DIRECTORY ${ORVAN_ICON_DIR}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${PROJECT_SOURCE_DIR}/assets/screenshots/panel-running.png
              ${PROJECT_SOURCE_DIR}/assets/screenshots/projection-window.png
        DESTINATION ${ORVAN_SCREENSHOT_INSTALL_DIR})

# The documents a distribution asks for: the manual page, the changelog and a machine-readable
# copyright (the project's licence by reference to the system's copy, the typeface's in full,
# read from the licence beside the fonts). gzip -n keeps the files the same from build to build.
set(ORVAN_MAN_PREFIX "${CMAKE_INSTALL_PREFIX}")
configure_file(${_packaging}/orvan-testvale-panel.1.in ${_generated}/${ORVAN_LAUNCHER_NAME}.1 @ONLY)
file(READ ${PROJECT_SOURCE_DIR}/assets/fonts/LICENSE-Inter.txt _ofl)
string(FIND "${_ofl}" "PREAMBLE" _ofl_start)
if(_ofl_start LESS 0)
    message(FATAL_ERROR "assets/fonts/LICENSE-Inter.txt holds no OFL text")
endif()
string(SUBSTRING "${_ofl}" ${_ofl_start} -1 _ofl)
string(STRIP "${_ofl}" _ofl)
string(REGEX REPLACE "\n\n" "\n.\n" _ofl "${_ofl}")
string(REGEX REPLACE "\n\n" "\n.\n" _ofl "${_ofl}") # runs of blank lines
string(REPLACE "\n" "\n " ORVAN_OFL_TEXT " ${_ofl}")
configure_file(${_packaging}/copyright.in ${_generated}/copyright @ONLY)
set(_gzipped ${_generated}/${ORVAN_LAUNCHER_NAME}.1.gz ${_generated}/changelog.gz)
add_custom_command(OUTPUT ${_gzipped}
    COMMAND gzip -9nkf ${_generated}/${ORVAN_LAUNCHER_NAME}.1 ${ORVAN_CHANGELOG}
    DEPENDS ${_generated}/${ORVAN_LAUNCHER_NAME}.1 ${ORVAN_CHANGELOG}
    COMMENT "Compressing the manual page and the changelog"
    VERBATIM)
add_custom_target(package-docs ALL DEPENDS ${_gzipped})
install(FILES ${_generated}/${ORVAN_LAUNCHER_NAME}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
set(_docdir ${CMAKE_INSTALL_DATADIR}/doc/${ORVAN_LAUNCHER_NAME})
install(FILES ${_generated}/copyright ${_generated}/changelog.gz DESTINATION ${_docdir})
