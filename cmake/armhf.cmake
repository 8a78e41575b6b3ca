# Cross build for the device's architecture, 32-bit ARM with hardware floating point
# (armhf), with Debian's cross compiler against a Debian armhf sysroot
# (scripts/make_sysroot.sh lays one; scripts/cross-test.sh builds and tests with it):
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/armhf.cmake -DKBD_SYSROOT=<sysroot> ...
# KBD_CROSS_PREFIX names another toolchain of the same target (a board's own).
# The programs that run at build time (soapcpp2, Qt's moc, uic, rcc and lrelease) are
# the build machine's (cmake/host_tools.cmake).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

# try_compile projects read this file again: hand them the settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KBD_SYSROOT KBD_CROSS_PREFIX)
if(NOT KBD_SYSROOT AND DEFINED ENV{KBD_SYSROOT})
  set(KBD_SYSROOT "$ENV{KBD_SYSROOT}")
endif()
if(NOT KBD_SYSROOT OR NOT EXISTS "${KBD_SYSROOT}/usr/include")
  message(FATAL_ERROR "KBD_SYSROOT must name an armhf sysroot (scripts/make_sysroot.sh armhf prints one)")
endif()
set(KBD_SYSROOT "${KBD_SYSROOT}" CACHE PATH "The armhf sysroot")
set(KBD_CROSS_PREFIX "arm-linux-gnueabihf-" CACHE STRING "Prefix of the cross compiler's programs")

set(CMAKE_C_COMPILER ${KBD_CROSS_PREFIX}gcc)
set(CMAKE_CXX_COMPILER ${KBD_CROSS_PREFIX}g++)
set(CMAKE_SYSROOT "${KBD_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the sysroot's .pc files only and puts their paths inside it.
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${KBD_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR}
    "${KBD_SYSROOT}/usr/lib/arm-linux-gnueabihf/pkgconfig:${KBD_SYSROOT}/usr/lib/pkgconfig:${KBD_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The tests run under qemu-user, in the view of scripts/emulate.sh (the sysroot's
# libraries at their own multiarch path): ctest lists each test program's cases when it
# starts, in that view, not at build time.
find_program(KBD_QEMU_ARM NAMES qemu-arm-static qemu-arm)
if(KBD_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${KBD_QEMU_ARM}")
endif()
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# Notes that the argument passing of some types changed in GCC 7.1: every object here
# is built by one compiler.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
