# A matching pass over 1,000 orders against scanning only their new trades.
add_executable(matching_bench ${CMAKE_CURRENT_SOURCE_DIR}/matching_bench.cpp)
target_link_libraries(matching_bench PRIVATE database_core benchmark::benchmark)
set_target_properties(matching_bench PROPERTIES BUILD_RPATH "${TARSEL_PROGRAM_DIR}")
