# Reads the built liborgtree.so and every other built binary, and runs the
# module from a copy in a folder of its own.
target_link_libraries(${name} PRIVATE fake_login_paths)
add_executable(folder_host ${CMAKE_CURRENT_LIST_DIR}/fake_login/folder_host.cpp)
target_link_libraries(folder_host PRIVATE ${CMAKE_DL_LIBS})
target_compile_definitions(${name} PRIVATE MODULE_PATH="$<TARGET_FILE:orgtree_module>"
                           LOGIN_LIBRARY_PATH="$<TARGET_FILE:VekLogin>"
                           FOLDER_HOST="$<TARGET_FILE:folder_host>"
                           CMAKE_COMMAND="${CMAKE_COMMAND}")
add_dependencies(${name} orgtree_module VekLogin folder_host orgtree_host orgtree_admin)
# The tests install the build: every installed program, the generated man pages and
# the changelog are part of it.
add_dependencies(${name} orgtree-create-db orgtree_man_pages orgtree_changelog)
