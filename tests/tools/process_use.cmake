# What a running process's threads use: CPU time and wake-ups, from /proc.
add_library(kbd_process_use STATIC ${CMAKE_CURRENT_LIST_DIR}/process_use.cpp)
target_include_directories(kbd_process_use PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kbd_process_use PRIVATE kbd_warnings)
