# The RTSP client library (one client thread per stream, on GStreamer's RTSP and SDP
# libraries, with our own RTP depacketizers) and the RTSP channel of a camera.
pkg_check_modules(GST_RTSP REQUIRED IMPORTED_TARGET gstreamer-rtsp-1.0 gstreamer-sdp-1.0 gstreamer-1.0)

add_library(kbd_rtsp STATIC
  ${CMAKE_CURRENT_LIST_DIR}/my_rtsp_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rtp_packet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rtp_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rtsp_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rtsp_frame_sink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rtsp_media_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rtsp_media_sink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rtsp_session_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rtsp_task_scheduler.cpp
)
target_include_directories(kbd_rtsp PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kbd_rtsp PUBLIC kbd_bitstream kbd_common Threads::Threads
                      PRIVATE PkgConfig::GST_RTSP kbd_warnings)
