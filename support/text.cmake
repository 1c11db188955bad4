# Small text helpers shared by the modules: percent-encoding of query values.
list(APPEND SUPPORT_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/percent_encoding.cpp)
