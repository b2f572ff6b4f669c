# The host's login dialog and what it remembers, driven by key presses.
target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/host/login_dialog.cpp
               ${PROJECT_SOURCE_DIR}/host/login_settings.cpp)
target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/host)
target_link_libraries(${name} PRIVATE Qt6::Test)
