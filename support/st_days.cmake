list(APPEND SUPPORT_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/st_days.cpp)

if(TARSEL_TESTS AND NOT TARSEL_FUZZ)
  tarsel_test(st_days_test LABELS unit
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/st_days_test.cpp
    LIBS support tarsel_test_support)
endif()
