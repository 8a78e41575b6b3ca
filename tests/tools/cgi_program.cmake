# The CGI programs as the web server runs them: one request's environment and body.
add_library(kbd_cgi_program STATIC ${CMAKE_CURRENT_LIST_DIR}/cgi_program.cpp)
target_include_directories(kbd_cgi_program PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kbd_cgi_program PUBLIC kbd_test_support PRIVATE kbd_warnings)
