# The simulated account: order book, matching, fills, forced sales, the
# day's end, the account's session (lock, file check, ranges), in
# database_core.
target_sources(database_core PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/account/account_resume.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/account_check.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/account_lock.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/account_ranges.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/account_session.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/apply_fill.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/day_end.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/day_start.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/forced_sales.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/matching_pass.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/matching_rule.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/order_book.cpp)
