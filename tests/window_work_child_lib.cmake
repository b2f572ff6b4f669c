# The editor window doing an administrator's work, run as a child process
# that the replacement tests kill part-way.
add_executable(window_work_child ${CMAKE_CURRENT_LIST_DIR}/window_work_child.cpp)
target_link_libraries(window_work_child PRIVATE orgtree_editor_ui)
target_include_directories(window_work_child PRIVATE
  ${CMAKE_BINARY_DIR}/src/editor/ui/orgtree_editor_ui_autogen/include)
