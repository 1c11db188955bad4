# read_packed_file against the SDK's decoder alone on a day's tick file.
add_executable(packed_bench ${CMAKE_CURRENT_SOURCE_DIR}/packed_bench.cpp)
target_link_libraries(packed_bench PRIVATE support benchmark::benchmark)
set_target_properties(packed_bench PROPERTIES BUILD_RPATH "${TARSEL_PROGRAM_DIR}")
