# Tests of the stocks in memory: quotes, chart bars, the stock loader and the
# chart data operation, over market files made here from small tables.
add_library(stock_market_fixture STATIC stock_market_fixture.cpp stock_world.cpp)
target_compile_options(stock_market_fixture PRIVATE ${TARSEL_GBK_FLAGS})
target_link_libraries(stock_market_fixture PUBLIC database_core tarsel_test_support)

tarsel_test(quote_refresh_test LABELS unit
  SOURCES quote_refresh_test.cpp
  LIBS stock_market_fixture)
tarsel_test(chart_bars_test LABELS unit
  SOURCES chart_bars_test.cpp
  LIBS stock_market_fixture)
tarsel_test(stock_loader_test LABELS integration
  SOURCES stock_loader_test.cpp
  LIBS stock_market_fixture)
tarsel_test(chart_data_test LABELS integration
  SOURCES chart_data_test.cpp
  LIBS stock_market_fixture)
tarsel_test(stock_operations_test LABELS integration
  SOURCES stock_operations_test.cpp
  LIBS stock_market_fixture)
tarsel_test(stocks_concurrency_test LABELS integration concurrency
  SOURCES stocks_concurrency_test.cpp
  LIBS stock_market_fixture)
tarsel_test(stock_module_test LABELS integration
  SOURCES stock_module_test.cpp
  LIBS stock_market_fixture tarsel_test_world)
tarsel_test(chart_download_test LABELS integration concurrency
  SOURCES chart_download_test.cpp
  LIBS stock_market_fixture tarsel_test_http_server)
