target_link_libraries(${name} PRIVATE fake_login_paths)
add_dependencies(${name} module_probe orgtree_module)
target_compile_definitions(${name} PRIVATE MODULE_PROBE="$<TARGET_FILE:module_probe>")
