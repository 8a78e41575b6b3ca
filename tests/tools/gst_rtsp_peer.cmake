# GStreamer's RTSP server as a real peer of the RTSP client (Basic and Digest, a
# dropped connection), serving the RTSP camera double's clips.
pkg_check_modules(KBD_GST_RTSP_PEER REQUIRED IMPORTED_TARGET gstreamer-rtsp-server-1.0 gstreamer-app-1.0)
add_library(kbd_gst_rtsp_peer STATIC ${CMAKE_CURRENT_LIST_DIR}/gst_rtsp_peer.cpp)
target_include_directories(kbd_gst_rtsp_peer PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(kbd_gst_rtsp_peer PRIVATE KBD_GST_REGISTRY="${CMAKE_BINARY_DIR}/gst-registry.bin")
target_link_libraries(kbd_gst_rtsp_peer PUBLIC kbd_rtsp_camera Threads::Threads
                      PRIVATE PkgConfig::KBD_GST_RTSP_PEER kbd_warnings)
