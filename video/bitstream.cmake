# The H.264/H.265 bitstream parser: reads picture sizes (and everything else) from
# parameter sets, slice headers and SEI; plus the H.264 writer.
set(KBD_BITSTREAM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/bit_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bit_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/h26x_sei.cpp
  ${CMAKE_CURRENT_LIST_DIR}/h264_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/h264_sps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/h264_pps_slice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/h264_sei.cpp
  ${CMAKE_CURRENT_LIST_DIR}/h264_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/h265_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/h265_vps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/h265_sps_pps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/h265_slice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/h265_sei.cpp
)
add_library(kbd_bitstream STATIC ${KBD_BITSTREAM_SOURCES})
target_include_directories(kbd_bitstream PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kbd_bitstream PRIVATE kbd_warnings)
