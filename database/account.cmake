# The simulated account: order book, matching, fills, forced sales, the
# day's end, the account's session (lock, file check, ranges), in
# database_core.
target_sources(database_core PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/account_resume.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account_check.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account_lock.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account_ranges.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account_session.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/apply_fill.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/day_end.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/forced_sales.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/matching_pass.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/matching_rule.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/order_book.cpp)
