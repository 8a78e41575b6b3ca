# The real kbd_core binary as a test starts it: under the test's device root, in a
# network namespace of the test's own when asked.
add_library(kbd_core_process STATIC ${CMAKE_CURRENT_LIST_DIR}/kbd_core_process.cpp)
target_include_directories(kbd_core_process PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kbd_core_process PUBLIC kbd_test_support kbd_gui_double PRIVATE kbd_warnings)
