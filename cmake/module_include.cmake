# Each library offers its headers under its module path and nothing else: a folder in the
# build tree that holds one link named like the module (engine/, orvan_ui/,
# testvale_host/core/, ...) to the module's sources. A target sees only the modules it links,
# so a lower layer cannot include a higher one.
function(orvan_module_headers target module source_dir)
    set(_root "${CMAKE_BINARY_DIR}/include/${target}")
    get_filename_component(_parent "${_root}/${module}" DIRECTORY)
    file(MAKE_DIRECTORY "${_parent}")
    if(NOT EXISTS "${_root}/${module}")
        file(CREATE_LINK "${source_dir}" "${_root}/${module}" SYMBOLIC)
    endif()
    target_include_directories(${target} PUBLIC "${_root}")
endfunction()

# Adds NAME.h and NAME.cpp (whichever exist) to `target` for each NAME given.
function(orvan_module_sources target)
    foreach(_name IN LISTS ARGN)
        set(_found FALSE)
        foreach(_ext h cpp)
            if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${_name}.${_ext}")
                target_sources(${target} PRIVATE ${_name}.${_ext})
                set(_found TRUE)
            endif()
        endforeach()
        if(NOT _found)
            message(FATAL_ERROR "${target}: no ${_name}.h or ${_name}.cpp")
        endif()
    endforeach()
endfunction()
