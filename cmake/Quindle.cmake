# Helpers shared by every module of the tree.

# Compile options for all of our own targets.
function(quindle_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # Warnings are errors in the gcc builds; the fuzz build's clang warns of other things and only shows them.
  if(QUINDLE_WERROR AND NOT QUINDLE_FUZZ)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(QUINDLE_SANITIZE OR QUINDLE_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # clang 14 cannot place the function-type checks in coroutine frames ("Cannot represent a difference
  # across sections"); the game's routines are coroutines.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-fno-sanitize=function)
  endif()
endif()

# The fuzz build (preset fuzz) instruments every library for libFuzzer's coverage; only clang has it.
set(QUINDLE_FUZZ_SECONDS 25 CACHE STRING "How long each fuzz test of the fuzz build runs, in seconds")
if(QUINDLE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QUINDLE_FUZZ needs clang (the fuzz preset sets it)")
  endif()
  # clang 14 leaves sized deallocation off in C++20 unless asked; the scene's pools use it.
  add_compile_options(-fsanitize=fuzzer-no-link $<$<COMPILE_LANGUAGE:CXX>:-fsized-deallocation>)
  if(NOT TARGET quindle_fuzz)
    add_custom_target(quindle_fuzz)
  endif()
endif()

# Adds every direct child folder of DIR that holds a CMakeLists.txt, in name order.
function(quindle_add_subdirectories dir)
  file(GLOB children RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}/${dir}" "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}"
       AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt")
      add_subdirectory("${dir}/${child}")
    endif()
  endforeach()
endfunction()

# quindle_library(NAME SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# A static library whose public headers are included as "<module>/<header>.h" from the layer root.
function(quindle_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  quindle_target_options(${name})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# quindle_test(NAME SOURCES ... [DEPS ...] [LABELS ...] [TIMEOUT seconds])
# A GoogleTest program registered with CTest; LABELS is "unit" unless said otherwise.
function(quindle_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  quindle_target_options(${name})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set(test_env "QUINDLE_SOURCE_DIR=${PROJECT_SOURCE_DIR};QUINDLE_BINARY_DIR=${PROJECT_BINARY_DIR};ALSOFT_DRIVERS=null;LP_NUM_THREADS=2")
  if(QUINDLE_SANITIZE)
    list(APPEND test_env "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${test_env}")
endfunction()

# quindle_fuzz_target(NAME SOURCES ... [DEPS ...] CORPUS dir [DICT file])
# One entry point `LLVMFuzzerTestOneInput` fed with outside input; CORPUS (relative to the calling folder)
# holds its seed inputs, one file each, and every input that once found a fault.
#  - In the fuzz build: the libFuzzer program NAME (built by the target quindle_fuzz) and the test
#    fuzz_NAME (label fuzz), which fuzzes for QUINDLE_FUZZ_SECONDS from the corpus. New inputs go to
#    <build>/fuzz-corpus/NAME, anything that fails to <build>/fuzz-artifacts/NAME-*.
#  - In every other build with tests: NAME_replay (label unit), the same entry point run once on every file
#    of the corpus, so the seeds and past faults stay tested with the compiler and sanitizers of that build.
function(quindle_fuzz_target name)
  cmake_parse_arguments(ARG "" "CORPUS;DICT" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_CORPUS)
    message(FATAL_ERROR "quindle_fuzz_target(${name}): CORPUS is required")
  endif()
  get_filename_component(corpus "${ARG_CORPUS}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT IS_DIRECTORY "${corpus}")
    message(FATAL_ERROR "quindle_fuzz_target(${name}): no corpus folder ${corpus}")
  endif()
  set(test_env "QUINDLE_SOURCE_DIR=${PROJECT_SOURCE_DIR};QUINDLE_BINARY_DIR=${PROJECT_BINARY_DIR}")
  if(QUINDLE_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    quindle_target_options(${name})
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(quindle_fuzz ${name})
    set(work "${PROJECT_BINARY_DIR}/fuzz-corpus/${name}")
    set(artifacts "${PROJECT_BINARY_DIR}/fuzz-artifacts")
    file(MAKE_DIRECTORY "${work}" "${artifacts}")
    set(options -max_total_time=${QUINDLE_FUZZ_SECONDS} -timeout=20 -rss_limit_mb=2048 -print_final_stats=1
                -artifact_prefix=${artifacts}/${name}-)
    if(ARG_DICT)
      get_filename_component(dict "${ARG_DICT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
      list(APPEND options -dict=${dict})
    endif()
    add_test(NAME fuzz_${name} COMMAND ${name} ${options} "${work}" "${corpus}")
    math(EXPR timeout "${QUINDLE_FUZZ_SECONDS} + 120")
    set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz TIMEOUT ${timeout} ENVIRONMENT
      "${test_env};UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  elseif(QUINDLE_BUILD_TESTS)
    add_executable(${name}_replay ${ARG_SOURCES} "${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp")
    quindle_target_options(${name}_replay)
    target_include_directories(${name}_replay PRIVATE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name}_replay PRIVATE ${ARG_DEPS})
    add_test(NAME ${name}_replay COMMAND ${name}_replay "${corpus}")
    if(QUINDLE_SANITIZE)
      list(APPEND test_env "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
    endif()
    set_tests_properties(${name}_replay PROPERTIES LABELS unit TIMEOUT 120 ENVIRONMENT "${test_env}")
  endif()
endfunction()
