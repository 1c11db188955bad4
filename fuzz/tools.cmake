# The producer tools' parsers of outside input: what the reference vendor
# server takes from a request (Range header, request target and path, usage
# report fields) and the CSV files of the importer. The fuzz build has no
# tools libraries, so their sources are compiled in directly.
tarsel_fuzzer(fuzz_vendor_request ${CMAKE_CURRENT_SOURCE_DIR}/vendor_request_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/tools/vendor/byte_range.cpp
  ${CMAKE_SOURCE_DIR}/tools/vendor/data_tree.cpp
  ${CMAKE_SOURCE_DIR}/tools/vendor/report_log.cpp
  ${CMAKE_SOURCE_DIR}/tools/vendor/request_log.cpp)
find_package(nlohmann_json REQUIRED)
target_link_libraries(fuzz_vendor_request PRIVATE tarsel_platform nlohmann_json::nlohmann_json)

tarsel_fuzzer(fuzz_import_csv ${CMAKE_CURRENT_SOURCE_DIR}/import_csv_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/tools/import/csv_table.cpp
  ${CMAKE_SOURCE_DIR}/tools/import/csv_values.cpp
  ${CMAKE_SOURCE_DIR}/tools/import/import_tables.cpp
  ${CMAKE_SOURCE_DIR}/tools/import/library_tables.cpp
  ${CMAKE_SOURCE_DIR}/tools/market/exchange_calendar.cpp
  ${CMAKE_SOURCE_DIR}/database/trading_seconds.cpp)
target_link_libraries(fuzz_import_csv PRIVATE tarsel_platform)

# The vendor server's users file and settings file.
find_package(OpenSSL REQUIRED)
tarsel_fuzzer(fuzz_vendor_files ${CMAKE_CURRENT_SOURCE_DIR}/vendor_files_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/tools/vendor/users_file.cpp
  ${CMAKE_SOURCE_DIR}/tools/vendor/vendor_settings.cpp)
target_link_libraries(fuzz_vendor_files PRIVATE support tarsel_platform OpenSSL::Crypto)
