# Stocks in memory: handles and loaded stocks, quotes, chart bars, the stock
# loader and the chart data operation, in database_core.
target_sources(database_core PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/bars_from_ticks.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/chart_buckets.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/chart_data.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/chart_history_settings.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ex_rights_day.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/past_day_bars.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/past_minute_cache.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/price_adjustment.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/quote_refresh.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/replay_clock.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stock_cache.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stock_days.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stock_float_shares.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stock_loader.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/market_ranges.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tick_loading.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/weekly_bars.cpp)
