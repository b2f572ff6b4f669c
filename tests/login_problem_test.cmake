target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/host/login_problem.cpp)
target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/host)
target_link_libraries(${name} PRIVATE orgtree_editor_core)
