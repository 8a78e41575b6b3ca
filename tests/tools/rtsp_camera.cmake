# An RTSP camera on loopback serving encoded clips over RTP/TCP, with authentication
# and scripted failures; it records every request. Clips: tests/video/rtsp/fixtures.
pkg_check_modules(KBD_RTSP_CAMERA_GLIB REQUIRED IMPORTED_TARGET glib-2.0)
add_library(kbd_rtsp_camera STATIC ${CMAKE_CURRENT_LIST_DIR}/rtsp_camera.cpp)
target_include_directories(kbd_rtsp_camera PUBLIC ${CMAKE_CURRENT_LIST_DIR})
# The RTP packet type names only; the camera links nothing of the client it serves.
target_include_directories(kbd_rtsp_camera PRIVATE ${PROJECT_SOURCE_DIR}/video/rtsp)
target_compile_definitions(kbd_rtsp_camera PUBLIC KBD_RTSP_FIXTURE_DIR="${PROJECT_SOURCE_DIR}/tests/video/rtsp/fixtures")
target_link_libraries(kbd_rtsp_camera PUBLIC Threads::Threads PRIVATE PkgConfig::KBD_RTSP_CAMERA_GLIB kbd_warnings)

add_executable(rtsp_camera ${CMAKE_CURRENT_LIST_DIR}/rtsp_camera_main.cpp)
target_link_libraries(rtsp_camera PRIVATE kbd_rtsp_camera kbd_warnings)
