# The daily search and the whole-record readers on arbitrary content. The
# fuzz build has no database library, so the sources are compiled in.
tarsel_fuzzer(fuzz_market_files ${CMAKE_CURRENT_SOURCE_DIR}/market_files_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/database/market_data/daily_bar_lookup.cpp ${CMAKE_SOURCE_DIR}/database/market_data/data_file_path.cpp
  ${CMAKE_SOURCE_DIR}/database/market_data/market_of_code.cpp ${CMAKE_SOURCE_DIR}/database/market_data/market_file_readers.cpp)
target_link_libraries(fuzz_market_files PRIVATE support tarsel_platform module_api)

# Mutated five-minute bars and ticks through the quote refresh, after the
# readers' checks of what the market can hold.
tarsel_fuzzer(fuzz_market_quote ${CMAKE_CURRENT_SOURCE_DIR}/market_quote_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/database/stocks/quote_refresh.cpp ${CMAKE_SOURCE_DIR}/database/market_data/market_ranges.cpp
  ${CMAKE_SOURCE_DIR}/database/trading_seconds.cpp)
target_link_libraries(fuzz_market_quote PRIVATE tarsel_platform module_api)
