# The keypad and joystick controller: a pseudo-terminal at "/dev/ttyAMA2" under the root.
add_library(kbd_keypad_line STATIC ${CMAKE_CURRENT_LIST_DIR}/keypad_line.cpp)
target_include_directories(kbd_keypad_line PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kbd_keypad_line PUBLIC kbd_common PRIVATE kbd_warnings)
