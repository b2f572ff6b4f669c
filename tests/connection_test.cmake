target_link_libraries(${name} PRIVATE orgtree_module_core)
# The session test loads the build's reference libVekLogin.so with dlopen,
# found through this RUNPATH also when the program runs outside ctest.
set_target_properties(${name} PROPERTIES BUILD_RPATH ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
add_dependencies(${name} VekLogin)
