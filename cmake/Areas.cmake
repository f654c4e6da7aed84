# An area is a folder under src/ built into one static library ts2_<area>.
# Its sources are found by glob so that new files join without editing this.
function(ts2_area name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${PROJECT_SOURCE_DIR}/src/${name}/*.cpp" "${PROJECT_SOURCE_DIR}/src/${name}/*.c")
  if(NOT sources)
    add_library(ts2_${name} INTERFACE)
    target_include_directories(ts2_${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(ts2_${name} INTERFACE ${A_DEPS})
    return()
  endif()
  add_library(ts2_${name} STATIC ${sources})
  target_include_directories(ts2_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(ts2_${name} PUBLIC ${A_DEPS})
endfunction()

# Tests of one area: every tests/<area>/*.cpp in one GoogleTest program.
function(ts2_area_tests name)
  cmake_parse_arguments(A "" "LOCK" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/${name}/*.cpp")
  if(NOT sources)
    return()
  endif()
  # Tests that share something outside the process (a real-time audio device) run one at a time.
  set(lock "")
  if(A_LOCK)
    set(lock RESOURCE_LOCK ${A_LOCK})
  endif()
  add_executable(${name}_tests ${sources})
  target_link_libraries(${name}_tests PRIVATE ts2_${name} ${A_DEPS} ts2_testsupport GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST
                       WORKING_DIRECTORY "${PROJECT_BINARY_DIR}"
                       PROPERTIES ENVIRONMENT "ORVANE_REAL_TESTDATA=${ORVANE_REAL_TESTDATA}"
                                  ${lock})
endfunction()
