# The core's device database file, read and written by the tests straight in SQLite.
find_package(SQLite3 REQUIRED)
add_library(kbd_saved_cameras STATIC ${CMAKE_CURRENT_LIST_DIR}/saved_cameras.cpp)
target_include_directories(kbd_saved_cameras PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kbd_saved_cameras PRIVATE SQLite::SQLite3 kbd_warnings)
