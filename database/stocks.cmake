# Stocks in memory: handles and loaded stocks, quotes, chart bars, the stock
# loader and the chart data operation, in database_core.
target_sources(database_core PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/stocks/bar_turnover.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stocks/bars_from_ticks.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stocks/chart_buckets.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stocks/chart_data.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stocks/chart_history_settings.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/ex_rights_day.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stocks/past_day_bars.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stocks/past_minute_cache.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stocks/price_adjustment.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stocks/quote_refresh.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stocks/replay_moment.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stocks/stock_cache.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stocks/stock_days.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stocks/stock_float_shares.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stocks/stock_loader.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/market_data/market_ranges.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stocks/tick_loading.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stocks/weekly_bars.cpp)
