# The market data files: paths, readers and decoders, their caches.
target_sources(database_core PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/market_data/daily_bar_lookup.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/market_data/data_file_path.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/market_data/five_minute_lookup.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/market_data/market_data_access.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/market_data/market_file_readers.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/market_data/market_of_code.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/market_data/market_ranges.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/market_data/module_daily_bar.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/market_data/synthesized_day.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/market_data/tick_decoder.cpp)
