# The Debian package, made by CPack from the install rules:
#   cd build && cpack -G DEB      ->  build/dodediz_VERSION_amd64.deb
# The version is the project's; Depends comes from dpkg-shlibdeps.

set(_dodediz_docdir ${CMAKE_INSTALL_DATADIR}/doc/dodediz)
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright DESTINATION ${_dodediz_docdir})

# The changelog, compressed at build time without a time stamp. A package
# of our own (a native one, version without a Debian revision) names it
# changelog.gz.
set(_dodediz_changelog ${PROJECT_BINARY_DIR}/debian/changelog)
configure_file(${PROJECT_SOURCE_DIR}/data/debian/changelog ${_dodediz_changelog} COPYONLY)
add_custom_command(OUTPUT ${_dodediz_changelog}.gz
    COMMAND ${DODEDIZ_GZIP} -9nkf ${_dodediz_changelog}
    DEPENDS ${_dodediz_changelog}
    VERBATIM)
add_custom_target(dodediz_debian_changelog ALL DEPENDS ${_dodediz_changelog}.gz)
install(FILES ${_dodediz_changelog}.gz DESTINATION ${_dodediz_docdir})

# The package's answers to lintian, each with its reason.
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME dodediz)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dodediz)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Dodediz developers")
set(CPACK_PACKAGE_CONTACT "Dodediz developers <dodediz@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Dodediz developers <dodediz@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "encrypted PayPal Buy Now buttons for online sellers")
# The long description; CPack puts the summary line above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Keep your PayPal settings and your products (name, id, price) in one job
file, and make a small web page with a PayPal Buy Now button for every
product. The button's price and details are signed with your key and
encrypted for PayPal, so nobody can change a price in a copied button.
.
Includes the window (dodediz-gui), the encryption tool (dodediz), the
batch runner that the window uses (dodediz-bat) and the job command line
(dodediz-job), which fills a job from a spreadsheet.")
include(CPack)
