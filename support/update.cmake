list(APPEND SUPPORT_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/data_server_groups.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/data_file_update.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/download_workers.cpp)

if(TARSEL_TESTS AND NOT TARSEL_FUZZ)
  tarsel_test(data_file_update_test LABELS integration
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/data_file_update_test.cpp
    LIBS support tarsel_test_http_server tarsel_test_support)
  tarsel_test(data_file_update_concurrency_test LABELS integration concurrency
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/data_file_update_concurrency_test.cpp
    LIBS support tarsel_test_http_server tarsel_test_support)
  tarsel_test(no_fetch_scope_test LABELS integration
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/no_fetch_scope_test.cpp
    LIBS support tarsel_test_http_server tarsel_test_support)
endif()
