# The English table is read from the build folder's catalogue.
add_dependencies(${name} orgtree_catalogues)
