# Project-wide helpers: how a target of ours is compiled, linked and tested.

function(pemrick_target_options target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${PEMRICK_WARNINGS}>)
  target_compile_definitions(${target} PRIVATE ${PEMRICK_DEFINES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

# A shell-extension DLL: exports only through its .def file so x86 names stay undecorated.
function(pemrick_add_dll target def_file)
  add_library(${target} SHARED ${ARGN})
  pemrick_target_options(${target})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${target}
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  target_sources(${target} PRIVATE ${def_file})
  target_link_options(${target} PRIVATE ${PEMRICK_STATIC_LINK} -Wl,--enable-stdcall-fixup -Wl,--kill-at)
endfunction()

# A Windows program of ours (tests and tools), statically linked so Wine needs no MinGW DLLs.
function(pemrick_add_exe target)
  add_executable(${target} ${ARGN})
  pemrick_target_options(${target})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  target_link_options(${target} PRIVATE ${PEMRICK_STATIC_LINK} -municode)
endfunction()

# One GoogleTest executable, run by ctest under Wine as one test.
#   pemrick_add_gtest(NAME name SOURCES ... [LIBS ...] [LOCKS ...] [ARGS ...] [TIMEOUT s])
# LOCKS names shared resources (for instance "registry") so ctest never runs two holders at once, nor two
# programs of different ctest runs on the same Wine prefix.
function(pemrick_add_gtest)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LOCKS;ARGS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  pemrick_target_options(${T_NAME})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest_main ${PEMRICK_SYSLIBS})
  target_link_options(${T_NAME} PRIVATE ${PEMRICK_STATIC_LINK})
  add_test(NAME ${PEMRICK_ARCH}.${T_NAME} COMMAND ${T_NAME} --gtest_color=no ${T_ARGS}
           WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${PEMRICK_ARCH}.${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
  # scripts/wine-run.sh shows and reruns a program that hangs; the rerun still fits in the timeout.
  math(EXPR hang "${T_TIMEOUT} * 2 / 5")
  set(environment "PEMRICK_HANG_SECONDS=${hang}")
  if(T_LOCKS)
    set_tests_properties(${PEMRICK_ARCH}.${T_NAME} PROPERTIES RESOURCE_LOCK "${T_LOCKS}")
    # The same resources across ctest runs (x64 beside x86) on one Wine prefix: scripts/wine-run.sh locks them.
    string(REPLACE ";" "," locks "${T_LOCKS}")
    list(APPEND environment "PEMRICK_TEST_LOCKS=${locks}")
  endif()
  set_tests_properties(${PEMRICK_ARCH}.${T_NAME} PROPERTIES ENVIRONMENT "${environment}")
endfunction()
