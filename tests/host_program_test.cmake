target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/host/options.cpp)
target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/host)
add_dependencies(${name} orgtree_host orgtree_module VekLogin)
target_compile_definitions(${name} PRIVATE CMAKE_COMMAND="${CMAKE_COMMAND}")
