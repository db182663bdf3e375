# Helpers shared by every module's CMakeLists.txt.

set(LUMRA_SRC_ROOT ${PROJECT_SOURCE_DIR}/browser/src)

function(lumra_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # g++ 12 reports false overlaps inside libstdc++'s string concatenation at -O2/-O3.
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(LUMRA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# lumra_module(<name> [DEPS <targets>...] [SOURCES <extra files>...] [EXCLUDE <file names>...])
# A static library lumra_<name> from the *.cpp files of the calling folder,
# but for the EXCLUDE ones (names within the folder).
# Headers are included as "<folder>/<file>.hpp" from browser/src.
function(lumra_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  if(NOT srcs AND NOT ARG_SOURCES)
    # A module folder that has no sources yet still links like one.
    add_library(lumra_${name} INTERFACE)
    target_include_directories(lumra_${name} INTERFACE ${LUMRA_SRC_ROOT})
    target_link_libraries(lumra_${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(lumra_${name} STATIC ${srcs} ${ARG_SOURCES})
  target_include_directories(lumra_${name} PUBLIC ${LUMRA_SRC_ROOT})
  target_link_libraries(lumra_${name} PUBLIC ${ARG_DEPS})
  set_target_properties(lumra_${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  lumra_warnings(lumra_${name})
endfunction()

# lumra_test(<name> [DEPS <targets>...] [LABELS <labels>...] [SOURCES ...])
# A GoogleTest program test_<name> from the *_test.cpp files of the calling
# folder; each test case becomes one CTest test.
function(lumra_test name)
  if(NOT LUMRA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TIMEOUT" "DEPS;LABELS;SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT srcs AND NOT ARG_SOURCES)
    return()  # a test folder whose first test has not been written yet
  endif()
  add_executable(test_${name} ${srcs} ${ARG_SOURCES})
  if(LUMRA_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # With the sanitizers g++ 12 warns inside libstdc++'s <regex>: _State's
    # move constructor reads its std::function only for the "match" opcode,
    # and every state it flags was built with another opcode. Only these test
    # sources use <regex>, so the one warning is off for them alone.
    foreach(src IN LISTS srcs ARG_SOURCES)
      file(STRINGS ${src} includes_regex REGEX "^#include <regex>")
      if(includes_regex)
        set_property(SOURCE ${src} APPEND PROPERTY COMPILE_OPTIONS -Wno-maybe-uninitialized)
      endif()
    endforeach()
  endif()
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} lumra_testing GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/browser/tests)
  # Fixtures are found from here, not from __FILE__, which a compiler cache
  # may turn into a path relative to the build folder.
  target_compile_definitions(test_${name} PRIVATE LUMRA_TESTS_DIR="${PROJECT_SOURCE_DIR}/browser/tests")
  lumra_warnings(test_${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # One value per property: a list here spills into the pairs after it (the
  # labelled tests lost their time limit so), so the extra labels go on the
  # folder, whose tests all carry them. End-to-end tests each have an X
  # server of their own and run side by side like the others.
  if(ARG_LABELS)
    set_property(DIRECTORY APPEND PROPERTY LABELS ${ARG_LABELS})
  endif()
  if(NOT "e2e" IN_LIST ARG_LABELS)
    set_property(GLOBAL APPEND PROPERTY LUMRA_UNIT_TEST_TARGETS test_${name})
  endif()
  gtest_discover_tests(test_${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${name} TIMEOUT ${ARG_TIMEOUT}
    TEST_PREFIX "${name}.")
endfunction()

function(lumra_add_all_subdirectories root)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/${root}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(list_file IN LISTS lists)
    get_filename_component(dir ${list_file} DIRECTORY)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
    if(rel MATCHES "(^|/)(node_modules|build)(/|$)")
      continue()
    endif()
    add_subdirectory(${dir} ${PROJECT_BINARY_DIR}/${rel})
  endforeach()
endfunction()
