tarsel_fuzzer(fuzz_ini ini_fuzz.cpp)
target_link_libraries(fuzz_ini PRIVATE tarsel_platform)
