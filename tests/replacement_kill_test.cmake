# Kills the window's work (window_work_child) and orgtree-admin part-way.
target_link_libraries(${name} PRIVATE orgtree_demo)
add_dependencies(${name} window_work_child orgtree_admin)
