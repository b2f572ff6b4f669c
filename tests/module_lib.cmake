# The host stand-in that loads the real liborgtree.so in a child process.
add_executable(module_probe ${CMAKE_CURRENT_LIST_DIR}/module_probe.cpp)
target_link_libraries(module_probe PRIVATE ${CMAKE_DL_LIBS})
target_compile_definitions(module_probe PRIVATE MODULE_PATH="$<TARGET_FILE:orgtree_module>")
add_dependencies(module_probe orgtree_module VekLogin)
