target_link_libraries(${name} PRIVATE orgtree_editor_core)
# The command-line tool takes part in the guard.
add_dependencies(${name} orgtree_admin)
