# In a cross build the programs that run at build time are the build machine's: Qt's
# packages of the target would otherwise name the target's own moc, uic, rcc and
# lrelease inside the sysroot. Qt's package files keep a tool target that is already
# defined, so each is defined here first from the host's Qt 5 tools.
set(KBD_HOST_QT_BIN /usr/lib/qt5/bin CACHE PATH "The build machine's Qt 5 tools")
foreach(tool qmake moc rcc uic lrelease lupdate lconvert qdbuscpp2xml qdbusxml2cpp)
  find_program(KBD_HOST_QT_${tool} ${tool} PATHS ${KBD_HOST_QT_BIN} NO_DEFAULT_PATH)
  if(KBD_HOST_QT_${tool} AND NOT TARGET Qt5::${tool})
    add_executable(Qt5::${tool} IMPORTED GLOBAL)
    set_target_properties(Qt5::${tool} PROPERTIES IMPORTED_LOCATION ${KBD_HOST_QT_${tool}})
  endif()
endforeach()
