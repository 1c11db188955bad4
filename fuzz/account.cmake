tarsel_fuzzer(fuzz_account account_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/database/account/account_store.cpp ${CMAKE_SOURCE_DIR}/database/account/record_file.cpp
  ${CMAKE_SOURCE_DIR}/database/account/account_journal.cpp)
target_link_libraries(fuzz_account PRIVATE support tarsel_platform module_api)
