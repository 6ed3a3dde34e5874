# zv_discover_suites(<target> NAME_PREFIX <text> WORKING_DIRECTORY <dir> TIMEOUT <seconds>
#                    ENVIRONMENT <VAR=value> ENVIRONMENT_MODIFICATION <VAR=op:value>)
#
# One CTest entry per GoogleTest suite of the program (with the prefix
# "lib_vexlsyntax:", the entry "lib_vexlsyntax:ParseConfig.*" runs
# `prog --gtest_filter=ParseConfig.*`; programs of different packages may
# name suites alike), found when CTest runs, like
# gtest_discover_tests' PRE_TEST mode. A suite's cases share one process:
# under the sanitizers starting a test program costs more than most of its
# cases, so a case per process spent most of the run starting programs.
# The suites still run in parallel with each other.
set(ZV_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/gtest_suites_add.cmake")

function(zv_discover_suites target)
  cmake_parse_arguments(S "" "NAME_PREFIX;WORKING_DIRECTORY;TIMEOUT;ENVIRONMENT;ENVIRONMENT_MODIFICATION" "" ${ARGN})
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  file(GENERATE OUTPUT "${base}_suites_include.cmake" CONTENT
"set(ZV_SUITES_EXE [==[$<TARGET_FILE:${target}>]==])
set(ZV_SUITES_LIST [==[${base}_suites.cmake]==])
set(ZV_SUITES_PREFIX [==[${S_NAME_PREFIX}]==])
set(ZV_SUITES_DIR [==[${S_WORKING_DIRECTORY}]==])
set(ZV_SUITES_TIMEOUT [==[${S_TIMEOUT}]==])
set(ZV_SUITES_ENV [==[${S_ENVIRONMENT}]==])
set(ZV_SUITES_ENV_MOD [==[${S_ENVIRONMENT_MODIFICATION}]==])
include([==[${ZV_SUITES_SCRIPT}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_suites_include.cmake")
endfunction()
