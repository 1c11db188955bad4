# Tests of the simulated account: fills, the order book, the matching rule,
# pass and worker, forced sales, the day's end, crash safety and concurrency.
tarsel_test(account_fill_test LABELS unit
  SOURCES account_fill_test.cpp
  LIBS database_core tarsel_test_support)
tarsel_test(matching_rule_test LABELS unit
  SOURCES matching_rule_test.cpp
  LIBS database_core tarsel_test_support)
tarsel_test(order_book_test LABELS integration
  SOURCES order_book_test.cpp
  LIBS database_core tarsel_test_support)
tarsel_test(matching_worker_test LABELS integration concurrency
  SOURCES matching_worker_test.cpp
  LIBS database_core tarsel_test_support)
tarsel_test(account_files_check_test LABELS integration
  SOURCES account_files_check_test.cpp
  LIBS database_core tarsel_test_support)
tarsel_test(account_session_concurrency_test LABELS integration concurrency
  SOURCES account_session_concurrency_test.cpp
  LIBS database_core tarsel_test_support)
tarsel_test(account_day_test LABELS integration
  SOURCES account_day_test.cpp
  LIBS database_core tarsel_test_http_server tarsel_test_support)

# A program that a crash test starts and stops (`writer`.cpp beside it),
# built into the tests' folder before the test (`test`).
function(account_crash_writer writer test)
  add_executable(${writer} ${writer}.cpp)
  target_compile_options(${writer} PRIVATE ${TARSEL_GBK_FLAGS})
  target_link_libraries(${writer} PRIVATE database_core tarsel_test_support)
  set_target_properties(${writer} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    BUILD_RPATH "${TARSEL_PROGRAM_DIR}")
  add_dependencies(${test} ${writer})
endfunction()

tarsel_test(account_order_crash_test LABELS integration
  SOURCES account_order_crash_test.cpp
  LIBS database_core tarsel_test_support)
account_crash_writer(account_order_writer account_order_crash_test)
tarsel_test(account_stock_test LABELS integration
  SOURCES account_stock_test.cpp
  LIBS stock_market_fixture)
tarsel_test(account_concurrency_test LABELS integration concurrency
  SOURCES account_concurrency_test.cpp
  LIBS stock_market_fixture)
tarsel_test(account_period_test LABELS integration
  SOURCES account_period_test.cpp
  LIBS stock_market_fixture tarsel_test_http_server)
tarsel_test(account_property_test LABELS integration concurrency
  SOURCES account_property_test.cpp
  LIBS stock_market_fixture)
tarsel_test(database_edge_test LABELS integration concurrency
  SOURCES database_edge_test.cpp
  LIBS database_core tarsel_test_support)

tarsel_test(account_journal_test LABELS unit
  SOURCES account_journal_test.cpp
  LIBS database_core tarsel_test_support)
tarsel_test(account_period_crash_test LABELS integration TIMEOUT 900
  SOURCES account_period_crash_test.cpp
  LIBS database_core tarsel_test_support)
account_crash_writer(account_period_writer account_period_crash_test)
tarsel_test(session_end_test LABELS integration concurrency
  SOURCES session_end_test.cpp
  LIBS database_core tarsel_test_support)
tarsel_test(broker_costs_test LABELS integration
  SOURCES broker_costs_test.cpp
  LIBS database_core tarsel_test_support)
