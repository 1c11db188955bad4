# The trading calendar and the replay day, run modes, the data server list
# and start-up, listing dates, usage reports.
target_sources(database_core PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/calendar/calendar_state.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/calendar/date_limits.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/calendar/run_mode.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/calendar/server_group_file.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/calendar/server_list.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/calendar/trading_calendar_object.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/calendar/usage_report.cpp)
