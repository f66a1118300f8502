# What `cmake --install` puts in place, and the icons it needs.
#
# Linux layout under the prefix (the runner finds App in "Frameworks" beside its own folder):
#   lib/orvan-testvale/bin/Orvan_Testvale
#   lib/orvan-testvale/Frameworks/libApp.so, libOrvanEngine.so, libstate.so
#   lib/orvan-testvale/Resources/fonts (the cut typeface)
#   bin/orvan-testvale-panel -> ../lib/orvan-testvale/bin/Orvan_Testvale
#   share/applications, share/metainfo, share/icons/hicolor, share/polkit-1/actions
# macOS: the application bundle at the prefix's top.
include(GNUInstallDirs)

set(ORVAN_INSTALL_PKGDIR "${CMAKE_INSTALL_LIBDIR}/orvan-testvale" CACHE STRING
    "Private folder of the panel under the prefix (its bin and Frameworks)")
set(ORVAN_ICON_SIZES 16 22 24 32 48 64 128 256 512)
string(TIMESTAMP _today "%Y-%m-%d" UTC) # follows SOURCE_DATE_EPOCH when set
set(ORVAN_RELEASE_DATE "${_today}" CACHE STRING "Release date written into the AppStream metainfo")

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
    add_dependencies(Orvan_Testvale app-icons) # the bundle carries AppIcon.icns
    # The libraries find each other beside themselves in Contents/Frameworks ($ORIGIN is ELF's).
    set_target_properties(App OrvanEngine state PROPERTIES
        BUILD_RPATH "@loader_path" INSTALL_RPATH "@loader_path")
    install(TARGETS Orvan_Testvale BUNDLE DESTINATION .)
    return()
endif()

set(_pkg_bin ${ORVAN_INSTALL_PKGDIR}/bin)
set(_pkg_frameworks ${ORVAN_INSTALL_PKGDIR}/Frameworks)
foreach(_target Orvan_Testvale App OrvanEngine state)
    # One rule serves both folders: from Frameworks, ../Frameworks is Frameworks itself.
    set_target_properties(${_target} PROPERTIES INSTALL_RPATH "\$ORIGIN/../Frameworks")
endforeach()
install(TARGETS Orvan_Testvale RUNTIME DESTINATION ${_pkg_bin})
install(TARGETS App OrvanEngine state LIBRARY DESTINATION ${_pkg_frameworks})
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
set(_generated ${CMAKE_BINARY_DIR}/packaging)
configure_file(${_packaging}/vn.orvan.testvale.desktop.in ${_generated}/${ORVAN_APP_ID}.desktop @ONLY)
configure_file(${_packaging}/vn.orvan.testvale.metainfo.xml.in ${_generated}/${ORVAN_APP_ID}.metainfo.xml @ONLY)
configure_file(${_packaging}/vn.orvan.testvale.policy.in ${_generated}/${ORVAN_APP_ID}.policy @ONLY)
install(FILES ${_generated}/${ORVAN_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_generated}/${ORVAN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# polkit reads only /usr/share/polkit-1/actions: a /usr/local install needs a copy there.
install(FILES ${_generated}/${ORVAN_APP_ID}.policy DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/actions)
install(DIRECTORY ${ORVAN_ICON_DIR}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
