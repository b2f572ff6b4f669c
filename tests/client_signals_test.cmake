# The child that holds a connection when the test signals it, and the
# orgtree program for the same check on the real host.
add_executable(client_signals_child ${CMAKE_CURRENT_LIST_DIR}/client_signals_child.cpp)
target_link_libraries(client_signals_child PRIVATE orgtree_data)
orgtree_qt_free(client_signals_child)
target_compile_definitions(${name} PRIVATE
  SIGNALS_CHILD="$<TARGET_FILE:client_signals_child>"
  ORGTREE_PROGRAM="$<TARGET_FILE:orgtree_host>")
add_dependencies(${name} client_signals_child orgtree_host orgtree_module VekLogin)
