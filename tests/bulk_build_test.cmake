target_link_libraries(${name} PRIVATE orgtree_editor_core)
# The inactive users' group in English reads the build's catalogue.
add_dependencies(${name} orgtree_catalogues)
