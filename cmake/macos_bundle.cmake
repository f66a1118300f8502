# The macOS application bundle, "Orvan Testvale.app":
#   Contents/MacOS/Orvan Testvale                 the runner
#   Contents/Frameworks/libApp.dylib, ...         App, the engine and the state library
#   Contents/Resources/AppIcon.icns               the icon
#   Contents/Resources/fonts                      the cut typeface and icon font, their licences
# then signed with the hardened runtime. `cpack` makes the disk image (DragNDrop), the
# `macos-deploy` target puts Qt into the bundle and signs it again, and scripts/notarize-mac
# sends the image to Apple's notary service.

set(ORVAN_CODESIGN_IDENTITY "-" CACHE STRING
    "Identity the bundle is signed with (\"Developer ID Application: ...\"); \"-\" signs ad hoc")
set(ORVAN_ENTITLEMENTS ${PROJECT_SOURCE_DIR}/packaging/macos/entitlements.plist)

set(_icns ${CMAKE_BINARY_DIR}/icons/AppIcon.icns)
set_source_files_properties(${_icns} TARGET_DIRECTORY Orvan_Testvale
    PROPERTIES GENERATED TRUE MACOSX_PACKAGE_LOCATION Resources)
target_sources(Orvan_Testvale PRIVATE ${_icns})
add_dependencies(Orvan_Testvale app-icons)
set_target_properties(Orvan_Testvale PROPERTIES
    MACOSX_BUNDLE TRUE
    OUTPUT_NAME "${ORVAN_MAC_EXECUTABLE_NAME}"
    MACOSX_BUNDLE_INFO_PLIST ${CMAKE_BINARY_DIR}/runner/Info.plist
    INSTALL_RPATH "@executable_path/../Frameworks"
    BUILD_RPATH "@executable_path/../Frameworks")
# The libraries find each other beside themselves in Contents/Frameworks ($ORIGIN is ELF's).
set_target_properties(App OrvanEngine state PROPERTIES
    BUILD_RPATH "@loader_path" INSTALL_RPATH "@loader_path")
get_target_property(_bundle_exe Orvan_Testvale OUTPUT_NAME)
orvan_check_bundle_executable(${CMAKE_BINARY_DIR}/runner/Info.plist "${_bundle_exe}")

# What the runner does not link goes in by a step of its own that depends on each file: a change
# in App alone copies the new library (the runner is not relinked for it).
set(_contents "$<TARGET_BUNDLE_CONTENT_DIR:Orvan_Testvale>")
set(_stamps ${CMAKE_BINARY_DIR}/bundle)
add_custom_command(OUTPUT ${_stamps}/contents.stamp
    COMMAND ${CMAKE_COMMAND} -E make_directory "${_contents}/Frameworks" "${_contents}/Resources/fonts"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "$<TARGET_FILE:App>" "$<TARGET_FILE:OrvanEngine>"
            "$<TARGET_FILE:state>" "${_contents}/Frameworks/"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ORVAN_FONT_FILES} ${ORVAN_FONT_LICENSES}
            "${_contents}/Resources/fonts/"
    COMMAND ${CMAKE_COMMAND} -E touch ${_stamps}/contents.stamp
    DEPENDS App OrvanEngine state orvan_ui Orvan_Testvale ${ORVAN_FONT_FILES} ${ORVAN_FONT_LICENSES}
    COMMENT "Putting App, the engine and the fonts into the bundle"
    VERBATIM)
# Signed inside out with the hardened runtime, after anything in the bundle changed.
set(_sign_args -DBUNDLE=$<TARGET_BUNDLE_DIR:Orvan_Testvale> "-DIDENTITY=${ORVAN_CODESIGN_IDENTITY}"
    -DENTITLEMENTS=${ORVAN_ENTITLEMENTS} -P ${PROJECT_SOURCE_DIR}/cmake/macos_sign.cmake)
add_custom_command(OUTPUT ${_stamps}/signed.stamp
    COMMAND ${CMAKE_COMMAND} ${_sign_args}
    COMMAND ${CMAKE_COMMAND} -E touch ${_stamps}/signed.stamp
    DEPENDS ${_stamps}/contents.stamp Orvan_Testvale ${ORVAN_ENTITLEMENTS} ${PROJECT_SOURCE_DIR}/cmake/macos_sign.cmake
    COMMENT "Signing the bundle (${ORVAN_CODESIGN_IDENTITY})"
    VERBATIM)
add_custom_target(macos-bundle ALL DEPENDS ${_stamps}/signed.stamp)

# The Qt frameworks and plug-ins go into the bundle with one command:
#   cmake --build --preset release --target macos-deploy
# App is loaded at run time, so macdeployqt is told about it to bundle what it links; what it
# adds is signed with the rest.
find_program(MACDEPLOYQT macdeployqt HINTS "${QT6_INSTALL_PREFIX}/bin")
add_custom_target(macos-deploy
    COMMAND "${MACDEPLOYQT}" "$<TARGET_BUNDLE_DIR:Orvan_Testvale>"
            "-executable=${_contents}/Frameworks/$<TARGET_FILE_NAME:App>"
            -always-overwrite
    COMMAND ${CMAKE_COMMAND} ${_sign_args}
    DEPENDS macos-bundle
    COMMENT "Putting the Qt frameworks into the bundle"
    VERBATIM)

install(TARGETS Orvan_Testvale BUNDLE DESTINATION .)
