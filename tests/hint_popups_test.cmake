target_link_libraries(${name} PRIVATE orgtree_widgets Qt6::Test)
