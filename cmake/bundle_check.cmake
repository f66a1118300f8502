# Fails when the bundle's information file names another executable than the one built: the
# system would find no program in the bundle and the application would not start.
#   orvan_check_bundle_executable(PLIST_FILE EXPECTED_NAME)
# Also usable as a script: cmake -DPLIST=... -DEXPECTED=... -P bundle_check.cmake
function(orvan_check_bundle_executable plist expected)
    file(READ "${plist}" _plist)
    string(REGEX MATCH "<key>CFBundleExecutable</key>[ \t\r\n]*<string>([^<]*)</string>" _found "${_plist}")
    if(NOT _found)
        message(FATAL_ERROR "${plist} has no CFBundleExecutable")
    endif()
    if(NOT CMAKE_MATCH_1 STREQUAL expected)
        message(FATAL_ERROR "${plist} names the executable \"${CMAKE_MATCH_1}\", "
                            "but the bundle's executable is \"${expected}\"")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED PLIST AND DEFINED EXPECTED)
    orvan_check_bundle_executable("${PLIST}" "${EXPECTED}")
endif()
