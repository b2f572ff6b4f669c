# The programs it runs.
add_dependencies(${name} orgtree_host orgtree_module VekLogin orgtree-create-db)
