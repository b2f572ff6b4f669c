target_link_libraries(${name} PRIVATE orgtree_editor_core)
# The key-limit texts are read from the English catalogue in the build folder.
add_dependencies(${name} orgtree_catalogues)
