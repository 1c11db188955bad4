# Helpers that place deliverables in the program directory.

# A program of the product: lands in the program directory, finds the
# platform library beside itself.
function(tarsel_program target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${TARSEL_PROGRAM_DIR}
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN")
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
    VISIBILITY_INLINES_HIDDEN ON
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN")
  target_compile_options(${target} PRIVATE ${TARSEL_GBK_FLAGS})
  target_link_libraries(${target} PRIVATE tarsel_platform)
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
endfunction()

# A test executable registered with CTest under the given labels.
#   tarsel_test(name LABELS unit SOURCES a.cpp b.cpp LIBS x y)
function(tarsel_test name)
  cmake_parse_arguments(T "" "" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${TARSEL_GBK_FLAGS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    BUILD_RPATH "${TARSEL_PROGRAM_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}"
    ENVIRONMENT "TARSEL_BUILD_PROGRAM_DIR=${TARSEL_PROGRAM_DIR};TARSEL_TEST_BIN_DIR=${CMAKE_BINARY_DIR}/tests")
endfunction()
