target_link_libraries(${name} PRIVATE orgtree_editor_ui)
# The English case reads the catalogue from the build folder.
add_dependencies(${name} orgtree_catalogues)
