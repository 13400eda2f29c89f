# Helpers shared by every folder of the tree.

# trovanel_add_test(<name> [SERIAL] LABELS <label...> SOURCES <src...> LIBS <lib...>)
# One GoogleTest program; each test case becomes a ctest test with the given labels, run alone with SERIAL.
function(trovanel_add_test name)
  if(NOT TROVANEL_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "SERIAL" "" "LABELS;SOURCES;LIBS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    TROVANEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TROVANEL_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/testdata")
  gtest_discover_tests(${name} PROPERTIES LABELS "${T_LABELS}" RUN_SERIAL ${T_SERIAL} DISCOVERY_TIMEOUT 60)
endfunction()

find_package(Threads REQUIRED)

# trovanel_add_library(<name> LIBS <lib...>)
# The static library of one folder, from every .cpp file in it (an interface library while it has none).
function(trovanel_add_library name)
  cmake_parse_arguments(L "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${L_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${L_LIBS})
  endif()
endfunction()

# trovanel_add_test_folder(<prefix> LIBS <lib...>)
# The tests/ folder beside a library: every *Test.cpp there goes into <prefix>_tests (label unit),
# every *IntegrationTest.cpp into <prefix>_integration_tests (label integration), every *SerialTest.cpp
# into <prefix>_serial_tests (label unit), whose tests ctest runs alone: they change what the whole machine
# shows (the kernel's lock list), which tests beside them would read.
function(trovanel_add_test_folder prefix)
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  trovanel_add_fuzz_folder(LIBS ${F_LIBS})
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*Test.cpp)
  file(GLOB integration CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*IntegrationTest.cpp)
  file(GLOB serial CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*SerialTest.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*Support.cpp)
  set(unit ${all})
  if(serial)
    list(REMOVE_ITEM unit ${serial})
    trovanel_add_test(${prefix}_serial_tests SERIAL LABELS unit SOURCES ${serial} ${support}
      LIBS ${F_LIBS} trovanel_testsupport)
  endif()
  if(integration)
    list(REMOVE_ITEM unit ${integration})
    trovanel_add_test(${prefix}_integration_tests LABELS integration SOURCES ${integration} ${support}
      LIBS ${F_LIBS} trovanel_testsupport)
  endif()
  if(unit)
    trovanel_add_test(${prefix}_tests LABELS unit SOURCES ${unit} ${support} LIBS ${F_LIBS} trovanel_testsupport)
  endif()
endfunction()

# With TROVANEL_FUZZ (a clang build), every tests/fuzz/<Name>_fuzz.cpp beside a library becomes the
# libFuzzer program fuzz_<Name>, linked with that folder's libraries; its seeds are in tests/fuzz/<Name>_seeds/.
function(trovanel_add_fuzz_folder)
  if(NOT TROVANEL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  file(GLOB targets CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/*_fuzz.cpp)
  foreach(source ${targets})
    get_filename_component(base ${source} NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" name ${base})
    add_executable(fuzz_${name} ${source})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
    set_property(GLOBAL APPEND PROPERTY TROVANEL_FUZZERS "fuzz_${name}|${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/${name}_seeds")
    set_property(GLOBAL APPEND PROPERTY TROVANEL_FUZZ_TARGETS fuzz_${name})
  endforeach()
endfunction()

# The product's version, and the version resource a module embeds with trovanel_add_resources(VERSION):
# type 16 (RT_VERSION), id 1, the text "FileVersion a.b.c.d" and "ProductVersion a.b.c.d" lines.
set(TROVANEL_VERSION 4.7.0.220)
set(TROVANEL_VERSION_RESOURCE "${CMAKE_BINARY_DIR}/trovanel-version.txt")
file(CONFIGURE OUTPUT "${TROVANEL_VERSION_RESOURCE}" CONTENT "FileVersion ${TROVANEL_VERSION}\nProductVersion ${TROVANEL_VERSION}\n")

# trovanel_add_resources(<target> [VERSION] TYPE <type> ID <id or name> FILE <path> [TYPE ... ID ... FILE ...])
# Embeds the files (read at build time) into the target's resource table, which the module exports for
# FindResource and the other calls of platform/ModuleResource.h. A type or id of digits only is a number
# (TYPE 10 is RT_RCDATA), anything else a name. VERSION adds the product's version resource. One call per
# target; paths are relative to the caller's source folder.
function(trovanel_add_resources target)
  set(args ${ARGN})
  if(args AND "${ARGV1}" STREQUAL "VERSION")
    list(POP_FRONT args)
    list(APPEND args TYPE 16 ID 1 FILE "${TROVANEL_VERSION_RESOURCE}")
  endif()
  list(LENGTH args count)
  math(EXPR rest "${count} % 6")
  if(count EQUAL 0 OR NOT rest EQUAL 0)
    message(FATAL_ERROR "trovanel_add_resources(${target}): expected TYPE <type> ID <id> FILE <path> groups")
  endif()
  set(blobs "")
  set(declarations "")
  set(entries "")
  set(files "")
  set(index 0)
  while(args)
    list(POP_FRONT args type_word type id_word id file_word file)
    if(NOT type_word STREQUAL "TYPE" OR NOT id_word STREQUAL "ID" OR NOT file_word STREQUAL "FILE")
      message(FATAL_ERROR "trovanel_add_resources(${target}): expected TYPE <type> ID <id> FILE <path>")
    endif()
    get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    foreach(part type id)
      if("${${part}}" MATCHES "^[0-9]+$")
        set(${part}_field "nullptr, ${${part}}u")
      else()
        set(${part}_field "\"${${part}}\", 0u")
      endif()
    endforeach()
    set(symbol "trovanel_resource_${index}")
    string(APPEND blobs "    \".balign 16\\n${symbol}:\\n.incbin \\\"${file}\\\"\\n${symbol}_end:\\n\"\n")
    string(APPEND declarations
      "extern \"C\" __attribute__((visibility(\"hidden\"))) const unsigned char ${symbol}[], ${symbol}_end[];\n")
    string(APPEND entries
      "    {${type_field}, ${id_field}, ${symbol}, static_cast<unsigned long>(${symbol}_end - ${symbol})},\n")
    list(APPEND files "${file}")
    math(EXPR index "${index} + 1")
  endwhile()
  set(source "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp")
  file(CONFIGURE OUTPUT "${source}" @ONLY CONTENT
"// Generated by trovanel_add_resources: the resource table of ${target}.
#include \"platform/ModuleResource.h\"

__asm__(
    \".pushsection .rodata\\n\"
${blobs}    \".popsection\\n\");

${declarations}
namespace {
const TrovanelResource kResources[] = {
${entries}};
}  // namespace

extern \"C\" __attribute__((visibility(\"default\"))) const TrovanelResourceTable trovanel_resources;
const TrovanelResourceTable trovanel_resources = {${index}u, kResources};
")
  target_sources(${target} PRIVATE "${source}")
  set_source_files_properties("${source}" TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS "${files}")
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE "LINKER:--export-dynamic-symbol=trovanel_resources")
  endif()
endfunction()
