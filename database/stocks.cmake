# Stocks in memory: handles and loaded stocks, quotes, chart bars, the stock
# loader and the chart data operation, in database_core.
target_sources(database_core PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/stock_cache.cpp)
