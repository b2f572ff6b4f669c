# Runs the built orgtree-admin and orgtree-create-db; reads the English
# catalogue from the build folder.
target_link_libraries(${name} PRIVATE orgtree_editor_core)
add_dependencies(${name} orgtree_admin orgtree-create-db)
if(TARGET orgtree_catalogues)
  add_dependencies(${name} orgtree_catalogues)
endif()
