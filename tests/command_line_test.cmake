# Runs the three built programs; the version header gives the expected version.
target_link_libraries(${name} PRIVATE orgtree_version)
add_dependencies(${name} orgtree_admin orgtree-create-db orgtree_host orgtree_module VekLogin)
if(TARGET orgtree_catalogues)
  add_dependencies(${name} orgtree_catalogues)
endif()
