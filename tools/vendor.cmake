# tarsel_vendor: the reference vendor server (web server scripts and data
# tree on one loopback port) and its users file. It serves through the
# bounded front of support/http_front.h; the tests talk to it with
# cpp-httplib, Debian's compiled library, used with the definitions
# pkg-config gives.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VENDOR_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
# The database: Debian's libsqlite3 (the embedded default) and libpq.
pkg_check_modules(VENDOR_SQLITE REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(VENDOR_PQ REQUIRED IMPORTED_TARGET libpq)
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json REQUIRED)

add_library(vendor_core STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/vendor/byte_range.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/vendor/data_tree.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/vendor/file_answer.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/vendor/report_intake.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/vendor/postgres_connection.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/vendor/report_log.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/vendor/request_log.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/vendor/session_store.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/vendor/sign_in_throttle.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/vendor/sql_connection.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/vendor/sql_pool.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/vendor/sql_report_store.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/vendor/sql_session_store.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/vendor/sql_user_store.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/vendor/sqlite_connection.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/vendor/users_file.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/vendor/vendor_database.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/vendor/vendor_schema.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/vendor/vendor_server.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/vendor/vendor_settings.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/vendor/webcfg_text.cpp)
target_link_libraries(vendor_core PUBLIC tarsel_platform tarsel_http_front PRIVATE OpenSSL::Crypto
  nlohmann_json::nlohmann_json PkgConfig::VENDOR_SQLITE PkgConfig::VENDOR_PQ pthread)

add_executable(tarsel_vendor ${CMAKE_CURRENT_SOURCE_DIR}/vendor/vendor_main.cpp)
target_link_libraries(tarsel_vendor PRIVATE vendor_core tarsel_user_name)
tarsel_program(tarsel_vendor)

if(TARSEL_TESTS)
  add_library(tools_test_support STATIC ${CMAKE_CURRENT_SOURCE_DIR}/tests/running_program.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/pg_cluster.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/vendor_test_db.cpp)
  target_link_libraries(tools_test_support PUBLIC vendor_core nlohmann_json::nlohmann_json)
  # A hostile local client (half-sent heads, reopened when closed) for the
  # tests that run the product beside it.
  add_executable(vendor_half_sender ${CMAKE_CURRENT_SOURCE_DIR}/tests/half_sender.cpp)
  target_link_libraries(vendor_half_sender PRIVATE tarsel_test_support)
  set_target_properties(vendor_half_sender PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  tarsel_test(vendor_parts_test LABELS unit
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/vendor_parts_test.cpp
    LIBS vendor_core tarsel_test_support nlohmann_json::nlohmann_json)
  tarsel_test(vendor_server_test LABELS integration
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/vendor_server_test.cpp
    LIBS vendor_core support tools_test_support tarsel_test_support PkgConfig::VENDOR_HTTPLIB
      nlohmann_json::nlohmann_json)
  add_dependencies(vendor_server_test tarsel_vendor)
  tarsel_test(vendor_hostile_test LABELS integration concurrency
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/vendor_hostile_test.cpp
    LIBS vendor_core support tools_test_support tarsel_test_support nlohmann_json::nlohmann_json)
  tarsel_test(vendor_bounds_test LABELS integration
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/vendor_bounds_test.cpp
    LIBS vendor_core tools_test_support tarsel_test_support nlohmann_json::nlohmann_json)
  add_dependencies(vendor_bounds_test tarsel_vendor)
  # Both back ends for real: an SQLite file and a throwaway PostgreSQL
  # cluster of Debian's server programs, started by the test itself.
  tarsel_test(vendor_database_test LABELS integration
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/vendor_database_test.cpp
    LIBS vendor_core support tools_test_support tarsel_test_support PkgConfig::VENDOR_HTTPLIB
      nlohmann_json::nlohmann_json)
  add_dependencies(vendor_database_test tarsel_vendor)
  tarsel_test(vendor_concurrency_test LABELS integration concurrency
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/vendor_concurrency_test.cpp
    LIBS vendor_core support tools_test_support tarsel_test_support nlohmann_json::nlohmann_json)
  # The generator, the server and the product together.
  tarsel_test(sample_world_test LABELS e2e
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/sample_world_test.cpp
    LIBS tools_test_support tarsel_test_support module_api)
  add_dependencies(sample_world_test tarsel_vendor tarsel_market center launch herald signin database formula schedule
    gui)
endif()
