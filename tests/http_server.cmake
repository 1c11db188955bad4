# Loopback HTTP peers for tests: the in-process server with fault injection
# (cpp-httplib; Debian ships it as a compiled library whose header must be
# used with the same definitions, which pkg-config gives) and the nginx
# harness.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

add_library(tarsel_test_http_server STATIC http_server.cpp nginx_harness.cpp)
target_link_libraries(tarsel_test_http_server PRIVATE PkgConfig::CPP_HTTPLIB PUBLIC pthread)

tarsel_test(http_server_test LABELS integration
  SOURCES http_server_test.cpp
  LIBS tarsel_test_http_server tarsel_test_support)
