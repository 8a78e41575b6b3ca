# The media output: the chip's media system with HDMI and the GUI framebuffer, and
# the decoder chain that the RTSP channel feeds. The kit comes from kbd_platform.
add_library(kbd_media STATIC
  ${CMAKE_CURRENT_LIST_DIR}/sdk_gui_fb.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdk_kit_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdk_medi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdk_medi_hdmi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdk_medi_hi3536.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdk_medi_send_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdk_medi_system.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_frame_node.cpp
)
target_include_directories(kbd_media PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kbd_media PUBLIC kbd_platform kbd_core_base kbd_video_limits PRIVATE kbd_warnings)
