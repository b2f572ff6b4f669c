target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src/module/login_bridge.cpp)
target_link_libraries(${name} PRIVATE veklogin_api fake_login_paths ${CMAKE_DL_LIBS})
