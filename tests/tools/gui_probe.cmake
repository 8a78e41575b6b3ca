# A look into the real kbd_gui for its tests: a Qt plugin it loads from the build's
# plugins/ folder when told to (QT_QPA_GENERIC_PLUGINS), and the test's client of it.
if(TARGET kbd_gui)
  find_package(Qt5 5.15 REQUIRED COMPONENTS Widgets Network)
  set(KBD_GUI_PROBE_PLUGIN_DIR ${CMAKE_BINARY_DIR}/plugins)
  add_library(kbd_gui_probe_plugin MODULE ${CMAKE_CURRENT_LIST_DIR}/gui_probe_plugin.cpp
                                         ${CMAKE_CURRENT_LIST_DIR}/window_stack.cpp)
  set_target_properties(kbd_gui_probe_plugin PROPERTIES AUTOMOC ON
                        LIBRARY_OUTPUT_DIRECTORY ${KBD_GUI_PROBE_PLUGIN_DIR}/generic)
  target_link_libraries(kbd_gui_probe_plugin PRIVATE Qt5::Widgets Qt5::Network kbd_warnings)

  add_library(kbd_gui_probe STATIC ${CMAKE_CURRENT_LIST_DIR}/gui_probe.cpp)
  target_include_directories(kbd_gui_probe PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_compile_definitions(kbd_gui_probe PRIVATE KBD_GUI_PROBE_PLUGIN_DIR="${KBD_GUI_PROBE_PLUGIN_DIR}")
  target_link_libraries(kbd_gui_probe PUBLIC kbd_common PRIVATE kbd_warnings)
  add_dependencies(kbd_gui_probe kbd_gui_probe_plugin)
endif()
