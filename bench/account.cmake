# The matching pass is measured in replay_bench (stocks.cmake).
# The account's writes on disk: a placement, the 15:00 cancellation of many
# orders and a day of 1,000 orders, each against the floor of the same
# durable writes done alone.
if(TARGET tarsel_test_support)
  add_executable(account_bench ${CMAKE_CURRENT_SOURCE_DIR}/account_bench.cpp)
  target_compile_options(account_bench PRIVATE ${TARSEL_GBK_FLAGS})
  target_link_libraries(account_bench PRIVATE database_core tarsel_test_support benchmark::benchmark)
  set_target_properties(account_bench PROPERTIES BUILD_RPATH "${TARSEL_PROGRAM_DIR}")
endif()
# The whole program: the real center against its vendor server with a
# console script, a full-density day of 300 stocks against the bare decode
# of its tick files.
if(TARGET gui_product_world)
  add_executable(program_bench ${CMAKE_CURRENT_SOURCE_DIR}/program_bench.cpp)
  target_link_libraries(program_bench PRIVATE gui_product_world database_core support)
  target_compile_definitions(program_bench PRIVATE TARSEL_BENCH_PROGRAM_DIR="${TARSEL_PROGRAM_DIR}/")
  set_target_properties(program_bench PROPERTIES BUILD_RPATH "${TARSEL_PROGRAM_DIR}")
  add_dependencies(program_bench center)
endif()
