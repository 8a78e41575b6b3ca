# The stand-in ONVIF camera (HTTP/SOAP with WS-Security and HTTP Digest, and a
# WS-Discovery responder) that the ONVIF client's and the core service's tests
# connect to.
find_package(OpenSSL REQUIRED)
add_library(kbd_onvif_camera STATIC
  ${CMAKE_CURRENT_LIST_DIR}/onvif_camera.cpp
  ${CMAKE_CURRENT_LIST_DIR}/onvif_camera_answers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/onvif_camera_netns.cpp)
target_include_directories(kbd_onvif_camera PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kbd_onvif_camera PUBLIC Threads::Threads PRIVATE OpenSSL::Crypto kbd_warnings)

add_executable(onvif_camera ${CMAKE_CURRENT_LIST_DIR}/onvif_camera_main.cpp)
target_link_libraries(onvif_camera PRIVATE kbd_onvif_camera kbd_warnings)
