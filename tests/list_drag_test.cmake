target_link_libraries(${name} PRIVATE orgtree_editor Qt6::Test)
