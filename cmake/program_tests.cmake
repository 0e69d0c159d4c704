# Read by ctest: registers each test of a test executable made by another
# build, run against this build's program. The end-to-end tests only start
# the program and look at what it shows, so one build of them serves every
# build of the program.
# Set before this file is read: zx_tests_executable (the executable) and
# zx_tests_program (the program it is to run).
if(NOT EXISTS "${zx_tests_executable}")
  message(FATAL_ERROR "${zx_tests_executable} is not built: build that build first")
endif()
execute_process(COMMAND "${zx_tests_executable}" --gtest_list_tests
  OUTPUT_VARIABLE zx_listing RESULT_VARIABLE zx_listed TIMEOUT 60)
if(NOT zx_listed EQUAL 0)
  message(FATAL_ERROR "${zx_tests_executable} --gtest_list_tests failed: ${zx_listed}")
endif()
string(REPLACE "\n" ";" zx_lines "${zx_listing}")
set(zx_suite "")
foreach(zx_line IN LISTS zx_lines)
  # "Suite." begins a suite; "  Name" (with "  # GetParam() = ..." after a
  # parameterised one) is one of its tests.
  string(REGEX REPLACE " *#.*$" "" zx_line "${zx_line}")
  if(zx_line MATCHES "^([^ ]+)\\.$")
    set(zx_suite "${CMAKE_MATCH_1}")
  elseif(zx_line MATCHES "^  ([^ ]+)$" AND NOT zx_suite STREQUAL "")
    set(zx_test "${zx_suite}.${CMAKE_MATCH_1}")
    add_test("${zx_test}" "${zx_tests_executable}" "--gtest_filter=${zx_test}")
    set_tests_properties("${zx_test}" PROPERTIES
      ENVIRONMENT "ZX_PROGRAM=${zx_tests_program}"
      SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  endif()
endforeach()
