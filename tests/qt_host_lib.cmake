# A host of the real liborgtree.so in a child process: a Qt program
# (QCoreApplication, QGuiApplication or QApplication), or a plain X client.
add_executable(qt_host_probe ${CMAKE_CURRENT_LIST_DIR}/qt_host_probe.cpp)
target_link_libraries(qt_host_probe PRIVATE Qt6::Widgets PkgConfig::XCB ${CMAKE_DL_LIBS})
target_compile_definitions(qt_host_probe PRIVATE MODULE_PATH="$<TARGET_FILE:orgtree_module>")
add_dependencies(qt_host_probe orgtree_module)
