# libFuzzer targets, built with clang (libFuzzer, ASan, UBSan) whatever compiler builds
# the rest, each run by ctest for a few seconds.
find_program(KBD_CLANGXX NAMES clang++ clang++-14)
if(KBD_CLANGXX AND NOT CMAKE_CROSSCOMPILING)
  execute_process(COMMAND ${KBD_CLANGXX} -print-file-name=libclang_rt.fuzzer-${CMAKE_SYSTEM_PROCESSOR}.a
                  OUTPUT_VARIABLE kbd_fuzzer_runtime OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(CMAKE_CROSSCOMPILING)
  # The host's clang and libFuzzer build for the host only.
  set(KBD_FUZZING OFF)
  message(STATUS "Cross build: the fuzz targets are built and run by the native builds only")
elseif(KBD_CLANGXX AND EXISTS "${kbd_fuzzer_runtime}")
  set(KBD_FUZZING ON)
else()
  set(KBD_FUZZING OFF)
  message(STATUS "clang++ with libFuzzer not found: the fuzz targets are not built")
endif()

# kbd_add_fuzzer(<binary> TEST <test name> SOURCES <harness.cpp ...>
#                [TARGETS <libraries whose sources and include folder the fuzzer takes>]
#                [INCLUDES <folders>] [PKG <pkg-config modules>] [DEFINES <-D...>]
#                [ARGS <further libFuzzer arguments>] [REGRESSIONS <inputs that once failed>]
#                [FIXTURES <ctest fixtures the run needs>])
# The run keeps its corpus and any crash in <build folder>/fuzz/<binary>/.
function(kbd_add_fuzzer binary)
  if(NOT KBD_FUZZING)
    return()
  endif()
  cmake_parse_arguments(F "" "TEST" "SOURCES;TARGETS;INCLUDES;PKG;DEFINES;ARGS;REGRESSIONS;FIXTURES" ${ARGN})
  set(sources)
  foreach(source ${F_SOURCES})
    get_filename_component(source ${source} ABSOLUTE)
    list(APPEND sources ${source})
  endforeach()
  set(includes)
  foreach(target ${F_TARGETS})
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(target_sources ${target} SOURCES)
    foreach(source ${target_sources})
      if(source MATCHES "\\.cpp$")
        get_filename_component(source ${source} ABSOLUTE BASE_DIR ${dir})
        list(APPEND sources ${source})
      endif()
    endforeach()
    list(APPEND includes -I${dir})
  endforeach()
  foreach(dir ${F_INCLUDES})
    list(APPEND includes -I${dir})
  endforeach()
  set(libs)
  if(F_PKG)
    pkg_check_modules(fuzz_pkg_${binary} REQUIRED ${F_PKG})
    foreach(dir ${fuzz_pkg_${binary}_INCLUDE_DIRS})
      list(APPEND includes -I${dir})
    endforeach()
    set(libs ${fuzz_pkg_${binary}_LDFLAGS})
  endif()
  set(bin ${CMAKE_BINARY_DIR}/bin/${binary})
  add_custom_command(
    OUTPUT ${bin}
    COMMAND ${KBD_CLANGXX} -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
            ${F_DEFINES} ${includes} ${sources} ${libs} -lpthread -o ${bin}
    DEPENDS ${sources}
    COMMENT "Building the fuzz target ${binary} with clang"
    VERBATIM)
  add_custom_target(${binary}_build ALL DEPENDS ${bin})
  set(work ${CMAKE_BINARY_DIR}/fuzz/${binary})
  file(MAKE_DIRECTORY ${work}/corpus)
  add_test(NAME ${F_TEST}
           COMMAND ${bin} -max_total_time=5 -timeout=10 -rss_limit_mb=1024 -close_fd_mask=1
                   -artifact_prefix=${work}/ ${F_ARGS} ${work}/corpus)
  set_tests_properties(${F_TEST} PROPERTIES TIMEOUT 60)
  if(F_FIXTURES)
    set_tests_properties(${F_TEST} PROPERTIES FIXTURES_REQUIRED "${F_FIXTURES}")
  endif()
  if(F_REGRESSIONS)
    add_test(NAME ${F_TEST}_regressions COMMAND ${bin} ${F_REGRESSIONS})
  endif()
endfunction()
