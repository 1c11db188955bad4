# The sign-in module's readers of outside input: stock name lists (packed
# container, then 40-byte records) and the sign-in answer (INI text, and the
# built-in "user&session&host%body" form).
tarsel_fuzzer(fuzz_stock_list stock_list_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/signin/list_file.cpp)
target_link_libraries(fuzz_stock_list PRIVATE support)
tarsel_fuzzer(fuzz_login_reply login_reply_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/signin/login_reply.cpp)
target_link_libraries(fuzz_login_reply PRIVATE support tarsel_platform)
tarsel_fuzzer(fuzz_session_reply session_reply_fuzz.cpp ${CMAKE_SOURCE_DIR}/signin/session_reply.cpp)
