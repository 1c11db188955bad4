# The tick file decoder on arbitrary bytes. The fuzz build has no database
# library, so the decoder's source is compiled in directly.
tarsel_fuzzer(fuzz_ticks ${CMAKE_CURRENT_SOURCE_DIR}/ticks_fuzz.cpp ${CMAKE_SOURCE_DIR}/database/market_data/tick_decoder.cpp)
