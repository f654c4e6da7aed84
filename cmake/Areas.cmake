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

# Tests of one area: every tests/<area>/*.cpp in one GoogleTest program, its cases labelled cpu
# (they need no window, GPU or other program) unless LABELS says otherwise.
function(ts2_area_tests name)
  cmake_parse_arguments(A "" "LOCK" "DEPS;LABELS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/${name}/*.cpp")
  if(NOT sources)
    return()
  endif()
  if(NOT A_LABELS)
    set(A_LABELS cpu)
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
                                  LABELS "${A_LABELS}"
                                  ${lock})
  if("cpu" IN_LIST A_LABELS)
    ts2_cpu_test_program(${name}_tests)
  endif()
endfunction()

# A program the cpu tests run: the sanitizer build builds these (target orvane_cpu_tests) and
# runs the cpu label, so a new cpu test needs no line in the CI script.
function(ts2_cpu_test_program target)
  set_property(GLOBAL APPEND PROPERTY ORVANE_CPU_TEST_PROGRAMS ${target})
endfunction()

# Labels of a test that needs neither a window, a GPU nor another program (extra labels may follow).
function(ts2_cpu_test name)
  set_property(TEST ${name} APPEND PROPERTY LABELS cpu ${ARGN})
endfunction()

# A test that draws or runs other programs as children. Each takes one slot of the "gpu"
# resource (tests/gpu_resources.json: six), so no more than six software renderers share the
# machine's cores at once, each with two lavapipe threads.
function(ts2_gpu_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "LABELS" ${ARGN})
  set_property(TEST ${name} APPEND PROPERTY LABELS gpu ${A_LABELS})
  set_property(TEST ${name} PROPERTY RESOURCE_GROUPS gpu:1)
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT LP_NUM_THREADS=2)
  if(A_TIMEOUT)
    set_property(TEST ${name} PROPERTY TIMEOUT ${A_TIMEOUT})
  endif()
endfunction()
