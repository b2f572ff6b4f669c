target_link_libraries(${name} PRIVATE orgtree_editor_core)
