# The stocks in memory: a replayed day, a stock load and a repeated chart,
# each against its baseline. The market comes from the stock test fixture.
if(TARGET stock_market_fixture)
  add_executable(stocks_bench ${CMAKE_CURRENT_SOURCE_DIR}/stocks_bench.cpp)
  target_link_libraries(stocks_bench PRIVATE stock_market_fixture database_core benchmark::benchmark)
  set_target_properties(stocks_bench PROPERTIES BUILD_RPATH "${TARSEL_PROGRAM_DIR}")
endif()
# The replay at real market density: quotes, matching, both together, the
# full-speed clock and the scaling with the number of stocks, each against
# a baseline doing the least the work needs.
if(TARGET stock_market_fixture)
  add_executable(replay_bench ${CMAKE_CURRENT_SOURCE_DIR}/replay_bench.cpp)
  target_link_libraries(replay_bench PRIVATE stock_market_fixture database_core schedule_core benchmark::benchmark)
  set_target_properties(replay_bench PROPERTIES BUILD_RPATH "${TARSEL_PROGRAM_DIR}")
endif()
