add_library(kbd_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/test_root.cpp)
target_include_directories(kbd_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(kbd_test_support PUBLIC
  KBD_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  KBD_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
  KBD_BUILD_DIR="${CMAKE_BINARY_DIR}")
target_link_libraries(kbd_test_support PUBLIC kbd_common PRIVATE kbd_warnings)
