# The window layout test links the editor and reads the English catalogue.
target_link_libraries(${name} PRIVATE orgtree_editor_ui)
add_dependencies(${name} orgtree_catalogues)
