# The CGI programs as the main service sees them: a client for "/tmp/CgiServer.sock".
add_library(kbd_cgi_client_double STATIC ${CMAKE_CURRENT_LIST_DIR}/cgi_client_double.cpp)
target_include_directories(kbd_cgi_client_double PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kbd_cgi_client_double PUBLIC kbd_common PRIVATE kbd_warnings)

# The same client as a program, for trying a local run by hand.
add_executable(cgi_client_double ${CMAKE_CURRENT_LIST_DIR}/cgi_client_double_main.cpp)
target_link_libraries(cgi_client_double PRIVATE kbd_cgi_client_double kbd_warnings)
