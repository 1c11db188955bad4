# The instance, its module-wide state, the trading calendar, the data server
# list and the run state, in database_core.
target_sources(database_core PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/account_operations.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/database_instance.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/date_limits.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/day_handlers.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/matching_worker.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/module_state.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/run_mode.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/usage_report.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/calendar_state.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/trading_calendar_object.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/server_group_file.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/server_list.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stock_operations.cpp)
target_link_libraries(database_core PUBLIC support)
