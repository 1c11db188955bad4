list(APPEND SUPPORT_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/trade_costs.cpp ${CMAKE_CURRENT_SOURCE_DIR}/dated_fees.cpp)

if(TARSEL_TESTS AND NOT TARSEL_FUZZ)
  tarsel_test(trade_costs_test LABELS unit
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/trade_costs_test.cpp
    LIBS support tarsel_test_support)
endif()
