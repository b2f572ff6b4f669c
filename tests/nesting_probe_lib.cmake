# A rebuild of the nesting table that kills itself part-way, run as a child
# process by nesting_test.
add_executable(nesting_probe ${CMAKE_CURRENT_LIST_DIR}/nesting_probe.cpp)
target_link_libraries(nesting_probe PRIVATE orgtree_editor_core)
orgtree_qt_free(nesting_probe)
