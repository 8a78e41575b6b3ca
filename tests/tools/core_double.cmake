# kbd_core as kbd_gui sees it: a server on "/tmp/Server.sock" that records every
# request, and the notification sender.
add_library(kbd_core_double STATIC ${CMAKE_CURRENT_LIST_DIR}/core_double.cpp)
target_include_directories(kbd_core_double PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kbd_core_double PUBLIC kbd_gui_double kbd_common Threads::Threads PRIVATE kbd_warnings)
