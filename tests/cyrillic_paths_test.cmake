# Runs the built programs: orgtree (with the module and the reference login
# library), orgtree-admin and orgtree-create-db.
add_dependencies(${name} orgtree_host orgtree_module VekLogin orgtree_admin orgtree-create-db)
