# Fails when the bundle's information file names another executable than the one built: the
# system would find no program in the bundle and the application would not start.
#   orvan_check_bundle_executable(PLIST_FILE EXPECTED_NAME)
# Fails when the bundle's information file promises another oldest macOS than the one the code
# is compiled for (an older one would let the system start code that needs a newer system).
#   orvan_check_bundle_min_system(PLIST_FILE DEPLOYMENT_TARGET)
# Both are usable as a script: cmake -DPLIST=... -DEXPECTED=... [-DMIN_SYSTEM=...] -P bundle_check.cmake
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

function(orvan_check_bundle_min_system plist target)
    file(READ "${plist}" _plist)
    string(REGEX MATCH "<key>LSMinimumSystemVersion</key>[ \t\r\n]*<string>([^<]*)</string>" _found "${_plist}")
    if(NOT _found)
        message(FATAL_ERROR "${plist} has no LSMinimumSystemVersion")
    endif()
    if(target STREQUAL "" OR NOT CMAKE_MATCH_1 VERSION_EQUAL target)
        message(FATAL_ERROR "${plist} names macOS \"${CMAKE_MATCH_1}\" as the oldest, "
                            "but the code is built for \"${target}\" (CMAKE_OSX_DEPLOYMENT_TARGET)")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED PLIST AND DEFINED EXPECTED)
    orvan_check_bundle_executable("${PLIST}" "${EXPECTED}")
endif()
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED PLIST AND DEFINED MIN_SYSTEM)
    orvan_check_bundle_min_system("${PLIST}" "${MIN_SYSTEM}")
endif()
