# The servers the CGI programs talk to: a scripted "/tmp/CgiServer.sock", and the
# outside factory-test server on "/tmp/FactoryToolServer.sock".
add_library(kbd_cgi_server_double STATIC ${CMAKE_CURRENT_LIST_DIR}/cgi_server_double.cpp)
target_include_directories(kbd_cgi_server_double PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/cgi)
target_link_libraries(kbd_cgi_server_double PUBLIC kbd_common Threads::Threads PRIVATE kbd_warnings)

# The factory-test server as a program, for trying the factory-test pages by hand.
add_executable(factory_tool_double ${CMAKE_CURRENT_LIST_DIR}/factory_tool_double_main.cpp)
target_link_libraries(factory_tool_double PRIVATE kbd_cgi_server_double kbd_warnings)
