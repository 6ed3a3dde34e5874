# zv_unity_sources(<out-var> <name> sources...)
#
# With ZV_UNITY on, the package's own .cpp files are compiled in batches of
# ZV_UNITY_BATCH: each batch is one generated file that includes its members
# by their path from the source root, so the compiler reads the headers they
# share once per batch. The paths are relative on purpose: ccache then finds
# the same batch in any checkout of the tree. Generated sources and sources
# outside the tree pass unchanged.
function(zv_unity_sources out name)
  if(NOT ZV_UNITY)
    set(${out} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(result "")
  set(members "")
  foreach(src IN LISTS ARGN)
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${src}")
    string(FIND "${src}" "${PROJECT_BINARY_DIR}/" generated)
    if(rel MATCHES "^\\.\\./" OR NOT rel MATCHES "\\.cpp$" OR generated EQUAL 0)
      list(APPEND result "${src}")
    else()
      list(APPEND members "${rel}")
    endif()
  endforeach()
  list(LENGTH members total)
  set(first 0)
  set(index 0)
  while(first LESS total)
    list(SUBLIST members ${first} ${ZV_UNITY_BATCH} batch)
    list(TRANSFORM batch PREPEND "#include \"")
    list(TRANSFORM batch APPEND "\"\n")
    list(JOIN batch "" content)
    set(file "${CMAKE_CURRENT_BINARY_DIR}/unity/${name}_${index}.cpp")
    file(CONFIGURE OUTPUT "${file}" CONTENT "${content}" @ONLY)
    list(APPEND result "${file}")
    math(EXPR first "${first} + ${ZV_UNITY_BATCH}")
    math(EXPR index "${index} + 1")
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# zv_package(<dir-relative-to-root> [CASES] [DEPS targets...] [TEST_DEPS targets...] [SOURCES extra...])
#
# One static library per package directory, named after the path with "/"
# replaced by "_" (platform/errors -> platform_errors). Every *.cpp in the
# directory that is not *_test.cpp or *_test_util.cpp belongs to the library;
# every *_test.cpp, with the test support of *_test_util.cpp, goes into one
# GoogleTest executable for the package, which CTest runs a
# suite per entry (cmake/gtest_suites.cmake), or with CASES a case per entry.
function(zv_package dir)
  cmake_parse_arguments(P "CASES" "" "DEPS;TEST_DEPS;SOURCES;TEST_DATA" ${ARGN})
  string(REPLACE "/" "_" target "${dir}")
  set(abs "${PROJECT_SOURCE_DIR}/${dir}")
  file(GLOB all_sources CONFIGURE_DEPENDS "${abs}/*.cpp")
  set(lib_sources "")
  set(test_sources "")
  foreach(src IN LISTS all_sources)
    if(src MATCHES "_test(_util)?\\.cpp$")
      list(APPEND test_sources "${src}")
    else()
      list(APPEND lib_sources "${src}")
    endif()
  endforeach()
  list(APPEND lib_sources ${P_SOURCES})
  zv_unity_sources(lib_sources ${target} ${lib_sources})
  zv_unity_sources(test_sources ${target}_test ${test_sources})
  if(lib_sources)
    add_library(${target} STATIC ${lib_sources})
    if("${dir}" IN_LIST ZV_LIGHT_PACKAGES)
      target_compile_options(${target} PRIVATE ${ZV_LIGHT_COMPILE_OPTIONS})
    else()
      target_compile_options(${target} PRIVATE ${ZV_COVERAGE_OPTIONS})
    endif()
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/gen")
    target_link_libraries(${target} PUBLIC ${P_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/gen")
    target_link_libraries(${target} INTERFACE ${P_DEPS})
  endif()
  if(ZV_TESTS AND test_sources)
    add_executable(${target}_test ${test_sources})
    target_link_libraries(${target}_test PRIVATE ${target} ${P_TEST_DEPS} GTest::gmock GTest::gtest_main)
    target_compile_options(${target}_test PRIVATE ${ZV_TEST_COMPILE_OPTIONS})
    if(ZV_TEST_PCH)
      target_compile_options(${target}_test PRIVATE -pthread)
      target_precompile_headers(${target}_test REUSE_FROM zv_test_pch)
    endif()
    # A test that hangs fails after its time instead of holding the whole
    # run; the slowest suite takes about a minute under the sanitizers.
    if(P_CASES)
      # One entry per case, for programs whose cases each start processes.
      gtest_discover_tests(${target}_test
        WORKING_DIRECTORY "${abs}"
        DISCOVERY_MODE PRE_TEST
        # One variable per property: a list here would lose all but its
        # first entry on its way through the discovery script.
        PROPERTIES ENVIRONMENT "ZV_BUILD_DIR=${PROJECT_BINARY_DIR}"
          ENVIRONMENT_MODIFICATION "ZV_SOURCE_DIR=set:${PROJECT_SOURCE_DIR}"
          TIMEOUT 300)
    else()
      zv_discover_suites(${target}_test
        NAME_PREFIX "${target}:"
        WORKING_DIRECTORY "${abs}"
        ENVIRONMENT "ZV_BUILD_DIR=${PROJECT_BINARY_DIR}"
        ENVIRONMENT_MODIFICATION "ZV_SOURCE_DIR=set:${PROJECT_SOURCE_DIR}"
        TIMEOUT 600)
    endif()
  endif()
endfunction()
