# Helpers shared by every folder of the tree.

# trovanel_add_test(<name> LABELS <label...> SOURCES <src...> LIBS <lib...>)
# One GoogleTest program; each test case becomes a ctest test with the given labels.
function(trovanel_add_test name)
  if(NOT TROVANEL_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "LABELS;SOURCES;LIBS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    TROVANEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TROVANEL_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/testdata")
  gtest_discover_tests(${name} PROPERTIES LABELS "${T_LABELS}" DISCOVERY_TIMEOUT 60)
endfunction()

find_package(Threads REQUIRED)
