# Read by ctest: registers each test of a test executable that another
# build made, run against this build's program. The end-to-end tests only
# start the program and look at what it shows, so one build of them serves
# every build of the program. The tests are read from the executable's own
# listing in JSON (--gtest_list_tests --gtest_output=json).
# Set before this file is read: zx_tests_executable (the executable),
# zx_tests_program (the program it is to run), zx_tests_listing (where the
# listing may be written).
if(NOT EXISTS "${zx_tests_executable}")
  message(FATAL_ERROR "${zx_tests_executable} is not built: build that build first")
endif()
execute_process(COMMAND "${zx_tests_executable}" --gtest_list_tests
                        "--gtest_output=json:${zx_tests_listing}"
  OUTPUT_QUIET RESULT_VARIABLE zx_listed TIMEOUT 60)
if(NOT zx_listed EQUAL 0)
  message(FATAL_ERROR "${zx_tests_executable} --gtest_list_tests failed: ${zx_listed}")
endif()
file(READ "${zx_tests_listing}" zx_listing)
string(JSON zx_suites LENGTH "${zx_listing}" testsuites)
math(EXPR zx_last_suite "${zx_suites} - 1")
foreach(zx_s RANGE ${zx_last_suite})
  string(JSON zx_suite GET "${zx_listing}" testsuites ${zx_s} name)
  string(JSON zx_tests LENGTH "${zx_listing}" testsuites ${zx_s} testsuite)
  math(EXPR zx_last_test "${zx_tests} - 1")
  foreach(zx_t RANGE ${zx_last_test})
    string(JSON zx_name GET "${zx_listing}" testsuites ${zx_s} testsuite ${zx_t} name)
    add_test("${zx_suite}.${zx_name}" "${zx_tests_executable}" "--gtest_filter=${zx_suite}.${zx_name}")
    set_tests_properties("${zx_suite}.${zx_name}" PROPERTIES
      ENVIRONMENT "ZX_PROGRAM=${zx_tests_program}"
      SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  endforeach()
endforeach()
