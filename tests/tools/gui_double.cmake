# The GUI program as the main service sees it: a listener on "/tmp/Client.sock" and a
# client for "/tmp/Server.sock". gui_double is the program the local run starts in
# place of kbd_gui until the real one is built.
add_library(kbd_gui_double STATIC ${CMAKE_CURRENT_LIST_DIR}/gui_double.cpp)
target_include_directories(kbd_gui_double PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kbd_gui_double PUBLIC kbd_common Threads::Threads PRIVATE kbd_warnings)

add_executable(gui_double ${CMAKE_CURRENT_LIST_DIR}/gui_double_main.cpp)
target_link_libraries(gui_double PRIVATE kbd_gui_double kbd_warnings)
