# Helpers that place deliverables in the program directory.

# Every ELF file of the program directory finds its libraries beside itself
# and nowhere else: RUNPATH "$ORIGIN" only, never a directory of the build
# tree (CMake adds the directories of linked libraries to a build RPATH; the
# install RPATH used at build time has none), so a moved program folder
# never loads another build's libraries.
function(tarsel_origin_runpath target)
  set_target_properties(${target} PROPERTIES
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN")
endfunction()

# A program of the product: lands in the program directory, finds the
# platform library beside itself.
function(tarsel_program target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${TARSEL_PROGRAM_DIR})
  tarsel_origin_runpath(${target})
  target_compile_options(${target} PRIVATE ${TARSEL_GBK_FLAGS})
endfunction()

# A module library: "<name>.so" in the program directory, only the two
# exports visible.
function(tarsel_module target)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${target}
    LIBRARY_OUTPUT_DIRECTORY ${TARSEL_PROGRAM_DIR}
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  tarsel_origin_runpath(${target})
  target_compile_options(${target} PRIVATE ${TARSEL_GBK_FLAGS})
  target_link_libraries(${target} PRIVATE tarsel_platform)
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
endfunction()

# The time limit of every test, in seconds: a hung test fails as
# "***Timeout" after it instead of running into CI's own limit. The
# sanitizer builds run the same tests several times slower.
if(TARSEL_SANITIZE OR TARSEL_TSAN)
  set(TARSEL_TEST_TIMEOUT_DEFAULT 600)
else()
  set(TARSEL_TEST_TIMEOUT_DEFAULT 180)
endif()
set(TARSEL_TEST_TIMEOUT ${TARSEL_TEST_TIMEOUT_DEFAULT} CACHE STRING "Seconds before CTest fails a test as timed out")

# A test executable registered with CTest under the given labels, with the
# time limit TARSEL_TEST_TIMEOUT (TIMEOUT <seconds> gives it another).
#   tarsel_test(name LABELS unit SOURCES a.cpp b.cpp LIBS x y [TIMEOUT 300])
function(tarsel_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "LABELS;SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT ${TARSEL_TEST_TIMEOUT})
  endif()
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${TARSEL_GBK_FLAGS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    BUILD_RPATH "${TARSEL_PROGRAM_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "TARSEL_BUILD_PROGRAM_DIR=${TARSEL_PROGRAM_DIR};TARSEL_TEST_BIN_DIR=${CMAKE_BINARY_DIR}/tests")
endfunction()
