# Signs an application bundle inside out with the hardened runtime:
#   cmake -DBUNDLE=path/Name.app -DIDENTITY=- -DENTITLEMENTS=file [-DCODESIGN=codesign] -P macos_sign.cmake
# Every library, framework and plug-in first, then the bundle with the entitlements (a bundle
# signed before its contents would carry seals of files that change afterwards). IDENTITY "-"
# signs ad hoc, for the machine that built it; a Developer ID also gets a secure timestamp,
# which notarisation asks for.
foreach(_var BUNDLE IDENTITY ENTITLEMENTS)
    if(NOT DEFINED ${_var} OR "${${_var}}" STREQUAL "")
        message(FATAL_ERROR "macos_sign.cmake: ${_var} is not given")
    endif()
endforeach()
if(NOT DEFINED CODESIGN)
    set(CODESIGN codesign)
endif()
if(NOT IS_DIRECTORY "${BUNDLE}/Contents")
    message(FATAL_ERROR "macos_sign.cmake: ${BUNDLE} is no bundle")
endif()
if(IDENTITY STREQUAL "-")
    set(_timestamp --timestamp=none)
else()
    set(_timestamp --timestamp)
endif()
set(_common --force --options runtime ${_timestamp} --sign "${IDENTITY}")

# Frameworks before the libraries and plug-ins that may sit inside them are not reached again:
# a framework is signed as one, after the loose libraries.
file(GLOB_RECURSE _libraries LIST_DIRECTORIES false
    "${BUNDLE}/Contents/Frameworks/*.dylib" "${BUNDLE}/Contents/PlugIns/*.dylib")
file(GLOB _frameworks LIST_DIRECTORIES true "${BUNDLE}/Contents/Frameworks/*.framework")
list(FILTER _libraries EXCLUDE REGEX "\\.framework/")
list(SORT _libraries)
list(SORT _frameworks)
foreach(_item IN LISTS _libraries _frameworks)
    execute_process(COMMAND "${CODESIGN}" ${_common} "${_item}" RESULT_VARIABLE _failed)
    if(_failed)
        message(FATAL_ERROR "codesign failed on ${_item}")
    endif()
endforeach()
execute_process(COMMAND "${CODESIGN}" ${_common} --entitlements "${ENTITLEMENTS}" "${BUNDLE}" RESULT_VARIABLE _failed)
if(_failed)
    message(FATAL_ERROR "codesign failed on ${BUNDLE}")
endif()
