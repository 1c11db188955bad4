# The simulated account: its files and session, the order book, matching,
# fills, forced sales, the day's start and end, where trading resumes.
target_sources(database_core PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/account/account_change.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/account_check.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/account_journal.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/account_lock.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/leftover_files.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/account_operations.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/account_ranges.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/account_resume.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/account_session.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/account_store.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/apply_fill.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/day_end.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/day_handlers.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/day_start.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/ex_rights_day.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/file_error_text.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/forced_sales.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/matching_pass.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/matching_rule.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/matching_worker.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/order_book.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/period_marks.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/record_file.cpp)
