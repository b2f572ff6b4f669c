target_link_libraries(${name} PRIVATE orgtree_editor_core)
# The program that rebuilds a large table and is killed part-way.
add_dependencies(${name} nesting_probe)
target_compile_definitions(${name} PRIVATE NESTING_PROBE="$<TARGET_FILE:nesting_probe>")
