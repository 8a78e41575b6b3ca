# The real kbd_gui binary under a test's device root, on the offscreen platform.
add_library(kbd_gui_process STATIC ${CMAKE_CURRENT_LIST_DIR}/kbd_gui_process.cpp)
target_include_directories(kbd_gui_process PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kbd_gui_process PUBLIC kbd_test_support PRIVATE kbd_warnings)
