# orgtree_version: the project's version as a header, <orgtree_version.h>,
# for the programs' --version.
configure_file(${CMAKE_CURRENT_LIST_DIR}/orgtree_version.h.in
               ${CMAKE_BINARY_DIR}/generated/orgtree_version.h @ONLY)
add_library(orgtree_version INTERFACE)
target_include_directories(orgtree_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
