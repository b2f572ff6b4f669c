target_link_libraries(${name} PRIVATE fake_login_paths orgtree_hierarchy)
add_dependencies(${name} orgtree_host orgtree_admin orgtree_module fake_login)
