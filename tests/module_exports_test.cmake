# Reads the built liborgtree.so.
target_compile_definitions(${name} PRIVATE MODULE_PATH="$<TARGET_FILE:orgtree_module>"
                           LOGIN_LIBRARY_PATH="$<TARGET_FILE:VekLogin>")
add_dependencies(${name} orgtree_module VekLogin)
