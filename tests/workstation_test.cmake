# The probe prints this machine's description from inside namespaces of its
# own (a host name or a network that the test sets up).
add_executable(workstation_probe ${CMAKE_CURRENT_LIST_DIR}/workstation_probe.cpp)
target_link_libraries(workstation_probe PRIVATE orgtree_data)
orgtree_qt_free(workstation_probe)
add_dependencies(${name} workstation_probe)
target_compile_definitions(${name} PRIVATE WORKSTATION_PROBE="$<TARGET_FILE:workstation_probe>")
