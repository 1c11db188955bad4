# read_packed_file against one pread and the SDK's decoder on tick files made
# as the sample market makes them (market_core).
add_executable(packed_bench ${CMAKE_CURRENT_SOURCE_DIR}/packed_bench.cpp)
target_link_libraries(packed_bench PRIVATE support market_core benchmark::benchmark)
set_target_properties(packed_bench PROPERTIES BUILD_RPATH "${TARSEL_PROGRAM_DIR}")
