# Common flags and helpers for every target of the project.

# Narrow literals are GBK bytes, as the program's text is GBK everywhere. GB18030 is GBK for every
# GBK character and still encodes the few others the standard headers use (µ in <chrono>). GCC
# converts them itself; clang, which has no other execution character set than UTF-8, compiles
# through a launcher that rewrites them as the same bytes, so both build the same program.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(ZELK_GBK_OPTION -fexec-charset=GB18030)
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/gbk-literals.py
    ${CMAKE_CXX_COMPILER_LAUNCHER})
  set(ZELK_GBK_OPTION)
else()
  message(FATAL_ERROR "no way to make GBK literals with ${CMAKE_CXX_COMPILER_ID}: use GCC or clang")
endif()

add_library(zelk_options INTERFACE)
target_compile_options(zelk_options INTERFACE -Wall -Wextra ${ZELK_GBK_OPTION})
if(ZELK_WERROR)
  target_compile_options(zelk_options INTERFACE -Werror)
endif()
if(ZELK_SANITIZE)
  target_compile_options(zelk_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(zelk_options INTERFACE -fsanitize=address,undefined)
endif()
if(ZELK_TSAN)
  if(ZELK_SANITIZE)
    message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer: choose one")
  endif()
  target_compile_options(zelk_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(zelk_options INTERFACE -fsanitize=thread)
endif()
if(ZELK_FUZZ)
  # Every library is instrumented for coverage; only the fuzz programs link libFuzzer's main.
  target_compile_options(zelk_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
target_include_directories(zelk_options INTERFACE ${CMAKE_SOURCE_DIR})
find_package(Threads REQUIRED)
target_link_libraries(zelk_options INTERFACE Threads::Threads)

# zelk_library(name SOURCES ... [LIBS ...]): a library of the project; includes are rooted at the
# source tree, so code includes "platform/core/Gbk.h".
function(zelk_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC zelk_options ${ARG_LIBS})
endfunction()

# zelk_test(name LABEL folder-label KIND unit|integration SOURCES ... [LIBS ...] [TIMEOUT s])
# One GoogleTest executable; each discovered test gets the folder label, the kind and a timeout.
function(zelk_test name)
  if(NOT ZELK_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "LABEL;KIND;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  if(NOT ARG_KIND MATCHES "^(unit|integration|display)$")
    message(FATAL_ERROR "zelk_test(${name}): KIND must be unit, integration or display")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zelk_options ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Properties given to gtest_discover_tests as a list lose all but the first label, so they are
  # set by a script that runs after discovery, over the discovered names.
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    DISCOVERY_TIMEOUT 30
    TEST_LIST ${name}_TESTS)
  # Tests run headless unless they are display tests, which bring their own X server and run
  # alone: a real X server and window manager round trips are slow on a loaded machine.
  set(env "RUN_SERIAL TRUE")
  if(NOT ARG_KIND STREQUAL "display")
    set(env "ENVIRONMENT \"ZELK_DISPLAY=headless\"")
  endif()
  set(props ${CMAKE_CURRENT_BINARY_DIR}/${name}_props.cmake)
  file(WRITE ${props}
    "foreach(t IN LISTS ${name}_TESTS)\n"
    "  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${ARG_LABEL};${ARG_KIND}\" TIMEOUT ${ARG_TIMEOUT} ${env})\n"
    "endforeach()\n")
  # Display tests run a second time under a window manager (their X server starts one), as the
  # program runs on a desktop; "wm." starts those tests' names.
  if(ARG_KIND STREQUAL "display")
    gtest_discover_tests(${name}
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
      DISCOVERY_TIMEOUT 30
      TEST_PREFIX "wm."
      TEST_LIST ${name}_WM_TESTS)
    file(APPEND ${props}
      "foreach(t IN LISTS ${name}_WM_TESTS)\n"
      "  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${ARG_LABEL};${ARG_KIND};wm\" TIMEOUT ${ARG_TIMEOUT} ${env} ENVIRONMENT \"ZELK_TEST_WM=openbox\")\n"
      "endforeach()\n")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props})
endfunction()

# zelk_bench(name SOURCES ... [LIBS ...]): a Google Benchmark program, run by hand.
function(zelk_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zelk_options ${ARG_LIBS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# zelk_fragments(name ...): reads this folder's fragments, name.cmake, in the order given (a later
# one may use the targets of an earlier one). Every *.cmake of the folder must be named and every
# name must exist, so no part of the build is left out without a word.
macro(zelk_fragments)
  file(GLOB _zelk_present RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  set(_zelk_named)
  foreach(_zelk_fragment IN ITEMS ${ARGN})
    list(APPEND _zelk_named ${_zelk_fragment}.cmake)
  endforeach()
  foreach(_zelk_fragment IN LISTS _zelk_present)
    if(NOT _zelk_fragment IN_LIST _zelk_named)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${_zelk_fragment} is not named in zelk_fragments")
    endif()
  endforeach()
  foreach(_zelk_fragment IN LISTS _zelk_named)
    include(${CMAKE_CURRENT_SOURCE_DIR}/${_zelk_fragment})
  endforeach()
endmacro()

# zelk_folders(dir child ...): the named child folders of dir in that order, each with its
# CMakeLists.txt; a child folder with a CMakeLists.txt that is not named is an error.
function(zelk_folders dir)
  file(GLOB present LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_SOURCE_DIR}/${dir}/*)
  foreach(child IN LISTS present)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt AND NOT child IN_LIST ARGN)
      message(FATAL_ERROR "${dir}/${child} is not named in zelk_folders(${dir} ...)")
    endif()
  endforeach()
  foreach(child IN LISTS ARGN)
    add_subdirectory(${CMAKE_SOURCE_DIR}/${dir}/${child} ${CMAKE_BINARY_DIR}/${dir}/${child})
  endforeach()
endfunction()

# zelk_fuzz(name SOURCES ... [LIBS ...] [DEFINES ...] [CORPUS dir]): a libFuzzer program; its seed
# inputs live in corpus/ beside its sources unless CORPUS names another folder (scripts/fuzz runs
# every program over its corpus).
function(zelk_fuzz name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS;DEFINES" ${ARGN})
  if(NOT ARG_CORPUS)
    set(ARG_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zelk_options ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE ${ARG_DEFINES})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  file(APPEND ${CMAKE_BINARY_DIR}/fuzz-targets.txt "${name} ${ARG_CORPUS}\n")
endfunction()
