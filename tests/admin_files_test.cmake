# Runs the built orgtree-admin, orgtree-create-db and orgtree on real files.
target_link_libraries(${name} PRIVATE orgtree_editor_core)
add_dependencies(${name} orgtree_admin orgtree-create-db orgtree_host orgtree_module VekLogin)
