# vantora_library(NAME SOURCES ... DEPS ...): a static library rooted at the repository top.
function(vantora_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# vantora_test(NAME [PREFIX P] SOURCES ... DEPS ...): one GoogleTest binary registered with
# ctest; PREFIX goes before every test name it registers.
function(vantora_test name)
  if(NOT VANTORA_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "PREFIX" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # The recordings' folder is read at run time (tests/support/recordings_dir.h).
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} vantora_recordings_dir GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} TEST_PREFIX "${ARG_PREFIX}" DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()
