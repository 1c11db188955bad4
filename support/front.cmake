# The bounded HTTP front (http_front.h, front_stream.h) of the servers of
# this system: the reference vendor server and the browser desk. Its own
# static library, position-independent for the gui module; sockets come
# from the platform layer.
add_library(tarsel_http_front STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/http_front.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/front_stream.cpp)
set_target_properties(tarsel_http_front PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_link_libraries(tarsel_http_front PUBLIC tarsel_platform pthread)

if(TARSEL_TESTS AND NOT TARSEL_FUZZ)
  tarsel_test(http_front_test LABELS integration concurrency
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/http_front_test.cpp
    LIBS tarsel_http_front tarsel_test_support)
endif()
