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
