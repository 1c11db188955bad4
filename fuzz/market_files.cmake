# The daily search and the whole-record readers on arbitrary content. The
# fuzz build has no database library, so the sources are compiled in.
tarsel_fuzzer(fuzz_market_files ${CMAKE_CURRENT_SOURCE_DIR}/market_files_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/database/daily_bar_lookup.cpp ${CMAKE_SOURCE_DIR}/database/data_file_path.cpp
  ${CMAKE_SOURCE_DIR}/database/market_of_code.cpp ${CMAKE_SOURCE_DIR}/database/market_file_readers.cpp)
target_link_libraries(fuzz_market_files PRIVATE support tarsel_platform module_api)
