find_program(DODEDIZ_GZIP gzip REQUIRED)

# dodediz_add_man_page(NAME)
# Fills the version into data/man/NAME.1.in and compresses the page at build
# time (gzip -n, so the bytes do not depend on the build's time), then
# installs it into section 1.
function(dodediz_add_man_page name)
    set(page ${PROJECT_BINARY_DIR}/man/${name}.1)
    configure_file(${PROJECT_SOURCE_DIR}/data/man/${name}.1.in ${page} @ONLY)
    add_custom_command(OUTPUT ${page}.gz
        COMMAND ${DODEDIZ_GZIP} -9nkf ${page}
        DEPENDS ${page}
        VERBATIM)
    add_custom_target(${name}_man_page ALL DEPENDS ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
