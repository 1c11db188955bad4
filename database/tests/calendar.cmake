# Tests of the calendar, the run modes, the data server list and start-up,
# and of the instance with its operation table.
tarsel_test(trading_calendar_test LABELS unit
  SOURCES trading_calendar_test.cpp
  LIBS database_core tarsel_test_support)

add_executable(server_list_probe server_list_probe.cpp)
target_compile_options(server_list_probe PRIVATE ${TARSEL_GBK_FLAGS})
target_link_libraries(server_list_probe PRIVATE database_core)
set_target_properties(server_list_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
  BUILD_RPATH "${TARSEL_PROGRAM_DIR}")
tarsel_test(server_list_test LABELS integration
  SOURCES server_list_test.cpp
  LIBS database_core support tarsel_test_support tarsel_test_http_server)
add_dependencies(server_list_test server_list_probe)

tarsel_test(database_instance_test LABELS integration
  SOURCES database_instance_test.cpp
  LIBS database_core tarsel_test_world)

tarsel_test(run_mode_test LABELS unit
  SOURCES run_mode_test.cpp
  LIBS database_core tarsel_test_support)
