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
#                [TARGETS <libraries whose sources (.cpp, .c) and include folders the fuzzer takes>]
#                [INCLUDES <folders>] [PKG <pkg-config modules>] [DEFINES <-D...>]
#                [ARGS <further libFuzzer arguments>] [SEEDS <folders of seed inputs>]
#                [REGRESSIONS <inputs that once failed>] [FIXTURES <ctest fixtures the run needs>])
# Each source is compiled to an object of its own (with its header dependencies), so a
# change rebuilds only what it touches and the objects build in parallel.
# The run keeps its corpus and any crash in <build folder>/fuzz/<binary>/.
function(kbd_add_fuzzer binary)
  if(NOT KBD_FUZZING)
    return()
  endif()
  cmake_parse_arguments(F "" "TEST" "SOURCES;TARGETS;INCLUDES;PKG;DEFINES;ARGS;SEEDS;REGRESSIONS;FIXTURES" ${ARGN})
  set(sources)
  foreach(source ${F_SOURCES})
    get_filename_component(source ${source} ABSOLUTE)
    list(APPEND sources ${source})
  endforeach()
  set(includes)
  set(defines)
  foreach(target ${F_TARGETS})
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(target_sources ${target} SOURCES)
    foreach(source ${target_sources})
      if(source MATCHES "\\.(cpp|c)$")
        get_filename_component(source ${source} ABSOLUTE BASE_DIR ${dir})
        list(APPEND sources ${source})
      endif()
    endforeach()
    list(APPEND includes -I${dir})
    # The target's own folders (generator expressions, which name other targets' folders,
    # are left to those targets).
    get_target_property(target_includes ${target} INCLUDE_DIRECTORIES)
    foreach(include ${target_includes})
      if(include AND NOT include MATCHES "\\$<")
        list(APPEND includes -I${include})
      endif()
    endforeach()
    # And its own definitions (the test support's folders, say).
    get_target_property(target_defines ${target} COMPILE_DEFINITIONS)
    foreach(define ${target_defines})
      if(define AND NOT define MATCHES "\\$<")
        list(APPEND defines -D${define})
      endif()
    endforeach()
  endforeach()
  foreach(dir ${F_INCLUDES})
    list(APPEND includes -I${dir})
  endforeach()
  list(REMOVE_DUPLICATES includes)
  set(libs)
  set(flags ${defines} ${F_DEFINES})
  if(F_PKG)
    pkg_check_modules(fuzz_pkg_${binary} REQUIRED ${F_PKG})
    foreach(dir ${fuzz_pkg_${binary}_INCLUDE_DIRS})
      list(APPEND includes -I${dir})
    endforeach()
    list(APPEND flags ${fuzz_pkg_${binary}_CFLAGS_OTHER})
    set(libs ${fuzz_pkg_${binary}_LDFLAGS})
  endif()
  set(work ${CMAKE_BINARY_DIR}/fuzz/${binary})
  set(objects)
  set(index 0)
  foreach(source ${sources})
    get_filename_component(name ${source} NAME_WE)
    set(object ${work}/objects/${index}_${name}.o)
    # gSOAP's generated bindings and its plugins are not ours to mend: built quietly,
    # as their own library is.
    set(quiet)
    if(source MATCHES "^${CMAKE_BINARY_DIR}/" OR NOT source MATCHES "^${CMAKE_SOURCE_DIR}/")
      set(quiet -w)
    endif()
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${KBD_CLANGXX} -std=c++17 -g -O1 -fsanitize=fuzzer-no-link,address,undefined
              -fno-sanitize-recover=undefined ${flags} ${includes} ${quiet} -MD -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "Compiling ${name} for the fuzz target ${binary}"
      VERBATIM)
    list(APPEND objects ${object})
    math(EXPR index "${index} + 1")
  endforeach()
  set(bin ${CMAKE_BINARY_DIR}/bin/${binary})
  add_custom_command(
    OUTPUT ${bin}
    COMMAND ${KBD_CLANGXX} -fsanitize=fuzzer,address,undefined ${objects} ${libs} -lpthread -o ${bin}
    DEPENDS ${objects}
    COMMENT "Linking the fuzz target ${binary} with clang"
    VERBATIM)
  add_custom_target(${binary}_build ALL DEPENDS ${bin})
  if(F_TARGETS)
    # Their generated sources and headers come first.
    add_dependencies(${binary}_build ${F_TARGETS})
  endif()
  file(MAKE_DIRECTORY ${work}/corpus ${work}/objects)
  add_test(NAME ${F_TEST}
           COMMAND ${bin} -max_total_time=5 -timeout=10 -rss_limit_mb=1024 -close_fd_mask=1
                   -artifact_prefix=${work}/ ${F_ARGS} ${work}/corpus ${F_SEEDS})
  set_tests_properties(${F_TEST} PROPERTIES TIMEOUT 60)
  if(F_FIXTURES)
    set_tests_properties(${F_TEST} PROPERTIES FIXTURES_REQUIRED "${F_FIXTURES}")
  endif()
  if(F_REGRESSIONS)
    add_test(NAME ${F_TEST}_regressions COMMAND ${bin} ${F_REGRESSIONS})
  endif()
endfunction()
