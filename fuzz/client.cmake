# What the client reads from outside besides the data files: console command
# lines, the server list "webcfg.txt" (data server groups, version section)
# and the raw answers of an HTTP server (status, length, body, redirects).
tarsel_fuzzer(fuzz_console_line ${CMAKE_CURRENT_SOURCE_DIR}/console_line_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/gui/text_parsing.cpp ${CMAKE_SOURCE_DIR}/database/trading_seconds.cpp)
target_link_libraries(fuzz_console_line PRIVATE tarsel_platform)

tarsel_fuzzer(fuzz_webcfg ${CMAKE_CURRENT_SOURCE_DIR}/webcfg_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/database/calendar/server_group_file.cpp
  ${CMAKE_SOURCE_DIR}/herald/version_check.cpp)
target_compile_options(fuzz_webcfg PRIVATE ${TARSEL_GBK_FLAGS})
target_link_libraries(fuzz_webcfg PRIVATE support tarsel_platform)

tarsel_fuzzer(fuzz_http_reply ${CMAKE_CURRENT_SOURCE_DIR}/http_reply_fuzz.cpp)
target_link_libraries(fuzz_http_reply PRIVATE support pthread)

# The browser desk's request guard: every request a local page or program
# may send.
tarsel_fuzzer(fuzz_desk_request ${CMAKE_CURRENT_SOURCE_DIR}/desk_request_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/gui/http_server/request_guard.cpp ${CMAKE_SOURCE_DIR}/gui/http_server/access_token.cpp)

# The bounded HTTP front's request heads: what any local program may send
# to the desk or the vendor server.
tarsel_fuzzer(fuzz_http_head ${CMAKE_CURRENT_SOURCE_DIR}/http_head_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/support/http_front.cpp ${CMAKE_SOURCE_DIR}/support/front_stream.cpp)
target_link_libraries(fuzz_http_head PRIVATE tarsel_platform pthread)
