# The test login libraries, each built as libVekLogin.so into a folder of its
# own, and the probe program that logs in through the bridge in a child
# process. Tests link fake_login_paths for the folders and the probe's path.
set(fake_login_source ${CMAKE_CURRENT_LIST_DIR}/fake_login/fake_login.cpp)

function(orgtree_fake_login target dir)
  add_library(${target} SHARED ${fake_login_source})
  target_link_libraries(${target} PRIVATE veklogin_api)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME VekLogin LIBRARY_OUTPUT_DIRECTORY ${dir}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  # Unique symbols would keep the library loaded after dlclose, and the tests
  # check that the bridge unloads it.
  target_compile_options(${target} PRIVATE -fno-gnu-unique)
endfunction()

orgtree_fake_login(fake_login ${CMAKE_BINARY_DIR}/fake_login)
orgtree_fake_login(fake_login_noexport ${CMAKE_BINARY_DIR}/fake_login_noexport)
target_compile_definitions(fake_login_noexport PRIVATE FAKE_LOGIN_NO_EXTERNAL_LOGIN)

add_executable(login_probe ${CMAKE_CURRENT_LIST_DIR}/fake_login/login_probe.cpp
                           ${PROJECT_SOURCE_DIR}/src/module/login_bridge.cpp)
target_include_directories(login_probe PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(login_probe PRIVATE veklogin_api orgtree_support ${CMAKE_DL_LIBS})
# No RUNPATH: the environment the test gives it alone decides which
# libVekLogin.so it finds.
set_target_properties(login_probe PROPERTIES SKIP_BUILD_RPATH ON)

add_library(fake_login_paths INTERFACE)
add_dependencies(fake_login_paths fake_login fake_login_noexport login_probe VekLogin)
target_compile_definitions(fake_login_paths INTERFACE
  FAKE_LOGIN_DIR="${CMAKE_BINARY_DIR}/fake_login"
  FAKE_LOGIN_NOEXPORT_DIR="${CMAKE_BINARY_DIR}/fake_login_noexport"
  LOGIN_PROBE="$<TARGET_FILE:login_probe>"
  REFERENCE_LOGIN_DIR="$<TARGET_FILE_DIR:VekLogin>")
