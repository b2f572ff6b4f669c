# The Debian package, made by CPack's DEB generator from this build folder's
# installation (cpack -G DEB, run by scripts/package): the layout is the
# install rules', the version the project's, the libraries' packages found by
# dpkg-shlibdeps. The binaries are stripped; their debug symbols go to the
# orgtree-dbgsym package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orgtree)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "orgtree maintainers <maintainers@users.noreply.c-seed-137c6398.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "organisation hierarchy editor of a document-management system")
# The long description: CPack puts the summary first and indents each line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Administrators build and keep the organisation's hierarchy (departments,
virtual groups and users) in the system's Firebird database, in a Qt window
with Bulgarian texts, opened by the host program orgtree or loaded as a
module by the document-management system.

orgtree-admin exports, restores and checks the stored hierarchy, rebuilds
the department nesting table and imports staff lists (text, CSV, xls, xlsx
and ods files) from the command line; orgtree-create-db creates a database
file, optionally filled with a demonstration organisation.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Besides the linked libraries: the embedded engine opens database files, the
# SVG plugin draws the window's icon.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "firebird3.0-server-core, libqt6svg6")
# Qt's own buttons in Bulgarian, isql-fb, a font for the window on a bare
# server (the demo's screenshot), completion in bash.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "qt6-translations-l10n, firebird3.0-utils, fonts-dejavu-core, bash-completion")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "firebird3.0-server")
set(CPACK_STRIP_FILES OFF)  # CPack strips them itself, keeping the debug symbols aside
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
