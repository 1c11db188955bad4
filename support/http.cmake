# HTTP fetcher on libcurl (libcurl4-openssl-dev).
find_package(CURL REQUIRED)
list(APPEND SUPPORT_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/http_fetcher.cpp ${CMAKE_CURRENT_SOURCE_DIR}/http_timeout.cpp)
list(APPEND SUPPORT_LIBRARIES CURL::libcurl)

if(TARSEL_TESTS AND NOT TARSEL_FUZZ)
  tarsel_test(http_fetcher_test LABELS integration
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/http_fetcher_test.cpp
    LIBS support tarsel_test_http_server tarsel_test_support)
  tarsel_test(http_fetcher_concurrency_test LABELS integration concurrency
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/http_fetcher_concurrency_test.cpp
    LIBS support tarsel_test_http_server tarsel_test_support)
endif()
