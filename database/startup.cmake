# The instance, its module-wide state, the trading calendar, the data server
# list and the run state, in database_core.
target_sources(database_core PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/account/account_operations.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/database_instance.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/calendar/date_limits.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/day_handlers.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/account/matching_worker.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/module_state.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/calendar/run_mode.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/calendar/usage_report.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/calendar/calendar_state.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/calendar/trading_calendar_object.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/calendar/server_group_file.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/calendar/server_list.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stocks/stock_operations.cpp)
target_link_libraries(database_core PUBLIC support)
