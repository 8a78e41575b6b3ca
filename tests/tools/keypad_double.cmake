# The keypad and joystick controller as a program for the local run: the terminal's
# keys become the controller's frames on a pseudo-terminal. Its key map (keypad_keys)
# builds the frames with kbd_gui's own frame builder, and the device tests type with it.
if(TARGET kbd_gui_lib)
  add_library(kbd_keypad_keys STATIC ${CMAKE_CURRENT_LIST_DIR}/keypad_keys.cpp)
  target_include_directories(kbd_keypad_keys PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(kbd_keypad_keys PUBLIC kbd_gui_lib PRIVATE kbd_warnings)

  add_executable(keypad_double ${CMAKE_CURRENT_LIST_DIR}/keypad_double_main.cpp)
  target_link_libraries(keypad_double PRIVATE kbd_keypad_keys kbd_warnings)
endif()
