target_link_libraries(${name} PRIVATE orgtree_readers)
