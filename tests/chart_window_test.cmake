target_link_libraries(${name} PRIVATE orgtree_editor_ui)
# The window's components by their generated form class (ui_treeset.h).
target_include_directories(${name} PRIVATE ${CMAKE_BINARY_DIR}/src/editor/ui/orgtree_editor_ui_autogen/include)
