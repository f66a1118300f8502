# The release notes live in one place, the package's changelog (packaging/changelog.in, Debian's
# format); the AppStream metainfo's <releases> are made from it.
#
# The date of the version being built is the one reproducible builds agree on: SOURCE_DATE_EPOCH
# when set, else the last commit's date (never the build day). Earlier entries keep the dates
# written in the changelog.
#   ORVAN_RELEASE_DATE          YYYY-MM-DD, for the metainfo
#   ORVAN_RELEASE_DATE_RFC2822  for the changelog's top entry
#   ORVAN_APPSTREAM_RELEASES    the <release> elements, newest first
#   ORVAN_CHANGELOG             the configured changelog in the build tree

set(ORVAN_RELEASE_EPOCH "" CACHE STRING
    "Seconds since 1970 of this version's release (empty: SOURCE_DATE_EPOCH, else the last commit)")
set(_epoch "${ORVAN_RELEASE_EPOCH}")
if(_epoch STREQUAL "" AND DEFINED ENV{SOURCE_DATE_EPOCH})
    set(_epoch "$ENV{SOURCE_DATE_EPOCH}")
endif()
if(_epoch STREQUAL "")
    find_package(Git QUIET)
    if(Git_FOUND)
        execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${PROJECT_SOURCE_DIR}" log -1 --format=%ct
            OUTPUT_VARIABLE _epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _git_failed)
        if(_git_failed)
            set(_epoch "")
        endif()
    endif()
endif()
if(NOT _epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "No release date: set SOURCE_DATE_EPOCH or ORVAN_RELEASE_EPOCH (a source tree without git history)")
endif()
# string(TIMESTAMP) reads SOURCE_DATE_EPOCH: lend it the epoch for the two formats.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
endif()
set(ENV{SOURCE_DATE_EPOCH} "${_epoch}")
string(TIMESTAMP ORVAN_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP ORVAN_RELEASE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
if(DEFINED _saved_epoch)
    set(ENV{SOURCE_DATE_EPOCH} "${_saved_epoch}")
else()
    unset(ENV{SOURCE_DATE_EPOCH})
endif()

set(ORVAN_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${ORVAN_CHANGELOG} @ONLY)

function(_orvan_xml_escape out text)
    string(REPLACE "&" "&amp;" text "${text}")
    string(REPLACE "<" "&lt;" text "${text}")
    string(REPLACE ">" "&gt;" text "${text}")
    string(REPLACE "&lt;semicolon&gt;" ";" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Entries: a heading "name (version) distribution; urgency=...", bullets "  * text" continued on
# lines indented by four, and the trailer " -- maintainer  date".
set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
# Read as text: a semicolon in a note would split CMake's list of lines; it is carried as a
# mark and given back in the XML.
file(READ ${ORVAN_CHANGELOG} _text)
string(REPLACE ";" "<semicolon>" _text "${_text}")
string(REPLACE "\n" ";" _lines "${_text}")
set(_releases "")
set(_versions "")
set(_version "")
set(_items "")
set(_item "")
foreach(_line IN LISTS _lines)
    if(_line MATCHES "^[a-z0-9][a-z0-9.+-]* \\(([^)]+)\\) ")
        set(_version "${CMAKE_MATCH_1}")
        set(_items "")
        set(_item "")
    elseif(_line MATCHES "^  \\* (.*)$")
        if(NOT _item STREQUAL "")
            list(APPEND _items "${_item}")
        endif()
        set(_item "${CMAKE_MATCH_1}")
    elseif(_line MATCHES "^    ([^ ].*)$")
        string(APPEND _item " ${CMAKE_MATCH_1}")
    elseif(_line MATCHES "^ -- .*  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
        if(NOT _item STREQUAL "")
            list(APPEND _items "${_item}")
        endif()
        set(_day "${CMAKE_MATCH_1}")
        set(_year "${CMAKE_MATCH_3}")
        list(FIND _months "${CMAKE_MATCH_2}" _month)
        if(_month LESS 0 OR _version STREQUAL "")
            message(FATAL_ERROR "packaging/changelog.in: cannot read the entry ending with \"${_line}\"")
        endif()
        math(EXPR _month "${_month} + 1")
        string(LENGTH "${_day}" _day_len)
        if(_day_len EQUAL 1)
            set(_day "0${_day}")
        endif()
        if(_month LESS 10)
            set(_month "0${_month}")
        endif()
        string(APPEND _releases "    <release version=\"${_version}\" date=\"${_year}-${_month}-${_day}\">\n"
                                "      <description>\n        <ul>\n")
        foreach(_entry IN LISTS _items)
            _orvan_xml_escape(_entry "${_entry}")
            string(APPEND _releases "          <li>${_entry}</li>\n")
        endforeach()
        string(APPEND _releases "        </ul>\n      </description>\n    </release>\n")
        list(APPEND _versions "${_version}")
        set(_version "")
        set(_items "")
        set(_item "")
    endif()
endforeach()
list(GET _versions 0 _newest)
if(NOT _newest STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "packaging/changelog.in's newest entry is ${_newest}, the project is ${PROJECT_VERSION}: "
                        "write the new version's entry first")
endif()
set(ORVAN_APPSTREAM_RELEASES "${_releases}")
