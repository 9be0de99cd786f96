# Helpers shared by the subsystem folders.

# gloamrun_library(<name> DEPENDS <libs...>): a static library of every .cpp in the
# calling folder (not its subfolders, which are libraries of their own); the project
# root is the include root, so headers are included as "engine/foundation/PuxString.h".
function(gloamrun_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# gloamrun_test_unity(<target>): compiles a test program's files in batches (GLOAMRUN_TEST_UNITY).
# Most of a sanitized test unit's cost is fixed (headers, GoogleTest), so neighbouring files are
# compiled together; their file-local names must therefore differ, and a file that must stand
# alone (its own main, preprocessor state of its own) sets SKIP_UNITY_BUILD_INCLUSION.
function(gloamrun_test_unity target)
  if(GLOAMRUN_TEST_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
                                               UNITY_BUILD_BATCH_SIZE ${GLOAMRUN_TEST_UNITY_BATCH})
  endif()
endfunction()

# gloamrun_test_objects(<name> SOURCES <files...> DEPENDS <libs...>): test files compiled once,
# as a suite's files are, for several suites to share: a suite takes them with
# SOURCES ... $<TARGET_OBJECTS:<name>>. The libraries give only headers and definitions here;
# each suite links the libraries it runs on.
function(gloamrun_test_objects name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} OBJECT ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} gloamrun_test_support GTest::gtest)
  target_compile_definitions(${name} PRIVATE GLOAMRUN_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  target_precompile_headers(${name} REUSE_FROM gloamrun_test_support)
  gloamrun_test_unity(${name})
endfunction()

# gloamrun_test_suite(<name> [SHARDS <n>] [SOURCES <files...>] DEPENDS <libs...>): one GoogleTest
# executable of every .cpp in the calling folder (or of the SOURCES given), with the shared
# helpers of tests/support and their
# precompiled GoogleTest header, registered with ctest as <n> shards (1 when not given),
# each a process that runs its share of the tests (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX).
# A process per test would cost more than the tests under the sanitizers. Choose <n> so that
# a shard runs for a few seconds. Shards are named <name>/shard-<i>-of-<n> and labelled <name>,
# so `ctest -R <name>` or `ctest -L <name>` runs one suite; a failing shard's output ends with
# the list of its failed tests, and `bin/<name> --gtest_filter=...` runs one of them alone.
function(gloamrun_test_suite name)
  cmake_parse_arguments(ARG "" "SHARDS" "SOURCES;DEPENDS" ${ARGN})
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} gloamrun_test_support GTest::gtest GTest::gtest_main
                        Threads::Threads)
  target_compile_definitions(${name} PRIVATE GLOAMRUN_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  target_precompile_headers(${name} REUSE_FROM gloamrun_test_support)
  gloamrun_test_unity(${name})
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(index RANGE ${last})
    set(shard ${name}/shard-${index}-of-${ARG_SHARDS})
    add_test(NAME ${shard} COMMAND ${name})
    set_tests_properties(${shard} PROPERTIES
      LABELS ${name}
      TIMEOUT 300
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()
