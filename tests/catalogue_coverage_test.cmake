# Reads the English catalogue of the build folder.
add_dependencies(${name} orgtree_catalogues)
