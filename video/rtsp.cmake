# The RTSP client library (one client thread per stream, on GStreamer's RTSP and SDP
# libraries, with our own RTP depacketizers) and the RTSP channel of a camera.
pkg_check_modules(GST_RTSP REQUIRED IMPORTED_TARGET gstreamer-rtsp-1.0 gstreamer-sdp-1.0 gstreamer-1.0)

add_library(kbd_rtsp STATIC
  ${CMAKE_CURRENT_LIST_DIR}/my_rtsp_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profile_select.cpp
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

# The channel feeds the media output; it joins the library once the output exists.
if(TARGET kbd_media)
  target_sources(kbd_rtsp PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/rtsp_channel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rtsp_stream_callback.cpp)
  target_link_libraries(kbd_rtsp PUBLIC kbd_media kbd_core_base kbd_video_limits)
endif()
