# Encodings, market data catalog and market data files, in database_core.
target_sources(database_core PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/trading_seconds.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/market_of_code.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/data_file_path.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tick_decoder.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/market_data_access.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/market_file_readers.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/daily_bar_lookup.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/five_minute_lookup.cpp)
target_link_libraries(database_core PUBLIC support)
