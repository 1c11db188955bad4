tarsel_test(platform_ini_reader_test LABELS unit
  SOURCES ini_reader_test.cpp
  LIBS tarsel_platform tarsel_test_support)
