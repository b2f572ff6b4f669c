# The catalogue tests read the English catalogue from the build folder.
add_dependencies(${name} orgtree_catalogues)
