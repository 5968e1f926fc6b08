# Shared helpers for the project's CMake files.

# Adds every direct sub-folder of the current source folder that has a CMakeLists.txt, in name order,
# so that each area can add its own tests, fixtures, benchmarks or tools without editing a shared file.
# Folders named in ORDER come first (for areas whose targets others link to).
function(add_subfolders)
  cmake_parse_arguments(S "" "" "ORDER" ${ARGN})
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  set(ordered ${S_ORDER})
  foreach(child IN LISTS children)
    if(NOT child IN_LIST ordered)
      list(APPEND ordered ${child})
    endif()
  endforeach()
  foreach(child IN LISTS ordered)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# add_project_test(NAME LABEL label SOURCES ... [LIBS ...])
# A GoogleTest program registered with CTest, every case carrying the folder's label.
function(add_project_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "add_project_test(${name}): LABEL is required")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
endfunction()

# add_project_bench(NAME SOURCES ... [LIBS ...]): a Google Benchmark program (not run by CTest), named
# <folder>[_<what>]_bench; tools/bench runs every program so named.
function(add_project_bench name)
  if(NOT name MATCHES "_bench$")
    message(FATAL_ERROR "add_project_bench(${name}): benchmark programs are named <folder>[_<what>]_bench")
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  # Shared benchmark pieces are included by folder ("engine_res/RatioReporter.h").
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()
