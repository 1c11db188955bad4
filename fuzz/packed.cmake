# The packed-container reader on arbitrary bytes.
tarsel_fuzzer(fuzz_packed ${CMAKE_CURRENT_SOURCE_DIR}/packed_fuzz.cpp)
target_link_libraries(fuzz_packed PRIVATE support)
