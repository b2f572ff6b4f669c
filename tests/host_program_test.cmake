target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/host/options.cpp
               ${PROJECT_SOURCE_DIR}/host/qt_options.cpp)
target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/host)
target_link_libraries(${name} PRIVATE CLI11::CLI11 orgtree_version fake_login_paths)
add_dependencies(${name} orgtree_host orgtree_admin orgtree_module VekLogin)
target_compile_definitions(${name} PRIVATE CMAKE_COMMAND="${CMAKE_COMMAND}")
# The tests install the build: every installed program, the generated man pages and
# the changelog are part of it.
add_dependencies(${name} orgtree-create-db orgtree_man_pages orgtree_changelog)
