# The stocks in memory: handles and the loaded list, quotes, chart bars, the
# chart data operation, the stock loader.
target_sources(database_core PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/stocks/bar_turnover.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stocks/bars_from_ticks.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stocks/chart_buckets.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stocks/chart_data.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stocks/chart_history_settings.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stocks/past_day_bars.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stocks/past_minute_cache.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stocks/price_adjustment.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stocks/quote_refresh.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stocks/replay_moment.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stocks/stock_cache.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stocks/stock_days.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stocks/stock_float_shares.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stocks/stock_loader.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stocks/stock_operations.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stocks/tick_loading.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stocks/weekly_bars.cpp)
