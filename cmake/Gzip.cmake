include_guard(GLOBAL)

# Installs SOURCE into DESTINATION as NAME.gz, compressed at build time with `gzip -9n`: no
# name or time in the header, so the same text gives the same bytes (Debian's rule for manual
# pages and changelogs).
function(orlixss_install_gzipped source destination name)
    get_filename_component(source ${source} ABSOLUTE)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/gzipped/${name}.gz)
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/gzipped
        COMMAND sh -c "gzip -9n <\"$0\" >\"$1\"" ${source} ${output}
        DEPENDS ${source}
        VERBATIM)
    string(MAKE_C_IDENTIFIER "gzip-${name}" target)
    add_custom_target(${target} ALL DEPENDS ${output})
    install(FILES ${output} DESTINATION ${destination})
endfunction()
