# Small text helpers shared by the modules: percent-encoding of query values,
# the leading integer of a text.
list(APPEND SUPPORT_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/percent_encoding.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/leading_integer.cpp)

if(TARSEL_TESTS AND NOT TARSEL_FUZZ)
  tarsel_test(leading_integer_test LABELS unit
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/leading_integer_test.cpp
    LIBS support tarsel_test_support)
endif()
