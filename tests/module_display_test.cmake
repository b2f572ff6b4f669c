# Hosts of the real liborgtree.so in child processes: the Qt-free probe and
# the Qt one, with the test login library in front of the real one.
target_link_libraries(${name} PRIVATE fake_login_paths)
add_dependencies(${name} module_probe qt_host_probe orgtree_module)
target_compile_definitions(${name} PRIVATE MODULE_PROBE="$<TARGET_FILE:module_probe>"
                           QT_HOST_PROBE="$<TARGET_FILE:qt_host_probe>")
