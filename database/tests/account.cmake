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
