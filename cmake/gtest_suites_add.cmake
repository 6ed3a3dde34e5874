# Run by CTest for each program of zv_discover_suites (cmake/gtest_suites.cmake):
# lists the program's suites when the program is newer than the list made
# last time, and adds one test per suite.
if(NOT EXISTS "${ZV_SUITES_EXE}")
  # Not built: one test that fails, naming the program.
  add_test([==[${ZV_SUITES_EXE}]==] "${ZV_SUITES_EXE}")
  return()
endif()
if(NOT EXISTS "${ZV_SUITES_LIST}" OR "${ZV_SUITES_EXE}" IS_NEWER_THAN "${ZV_SUITES_LIST}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${ZV_SUITES_LIST}")
  execute_process(COMMAND "${ZV_SUITES_EXE}" --gtest_list_tests
    WORKING_DIRECTORY "${ZV_SUITES_DIR}" OUTPUT_VARIABLE listed ERROR_VARIABLE listed_err
    RESULT_VARIABLE status TIMEOUT 120)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ZV_SUITES_EXE} --gtest_list_tests failed (${status}):\n${listed}${listed_err}")
  endif()
  string(REPLACE "\n" ";" lines "${listed}")
  set(content "")
  foreach(line IN LISTS lines)
    # A suite's line starts in the first column and ends its name with a
    # dot ("Suite.", "Prefix/Suite.  # GetParam() = ..."); its cases follow
    # indented. A disabled suite is not run, as GoogleTest itself skips it.
    if(NOT line MATCHES "^([^ ]+)\\.( |$)")
      continue()
    endif()
    set(suite "${CMAKE_MATCH_1}")
    if(NOT suite MATCHES "(^|/)DISABLED_")
      set(name "${ZV_SUITES_PREFIX}${suite}.*")
      string(APPEND content
        "add_test([==[${name}]==] [==[${ZV_SUITES_EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${ZV_SUITES_DIR}]==]"
        " TIMEOUT ${ZV_SUITES_TIMEOUT} ENVIRONMENT [==[${ZV_SUITES_ENV}]==]"
        " ENVIRONMENT_MODIFICATION [==[${ZV_SUITES_ENV_MOD}]==])\n")
    endif()
  endforeach()
  file(WRITE "${ZV_SUITES_LIST}" "${content}")
endif()
include("${ZV_SUITES_LIST}")
