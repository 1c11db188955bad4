# Tests of the encodings, the market data catalog and the market data files.
tarsel_test(encodings_test LABELS unit
  SOURCES encodings_test.cpp
  LIBS database_core)
tarsel_test(tick_decoder_test LABELS unit
  SOURCES tick_decoder_test.cpp
  LIBS database_core)
tarsel_test(data_file_path_test LABELS integration
  SOURCES data_file_path_test.cpp
  LIBS database_core tarsel_test_support)
tarsel_test(market_files_test LABELS integration
  SOURCES market_files_test.cpp
  LIBS database_core tarsel_test_support tarsel_test_http_server)
tarsel_test(daily_cache_concurrency_test LABELS integration concurrency
  SOURCES daily_cache_concurrency_test.cpp
  LIBS database_core tarsel_test_support)
