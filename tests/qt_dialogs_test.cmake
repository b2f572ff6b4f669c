# Key presses into real dialogs.
target_link_libraries(${name} PRIVATE Qt6::Test)
