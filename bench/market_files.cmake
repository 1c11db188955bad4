# Decoding and daily lookups against unpacking and reading the same files.
add_executable(market_files_bench ${CMAKE_CURRENT_SOURCE_DIR}/market_files_bench.cpp)
target_link_libraries(market_files_bench PRIVATE database_core benchmark::benchmark)
set_target_properties(market_files_bench PROPERTIES BUILD_RPATH "${TARSEL_PROGRAM_DIR}")
