# tarsel_market: the sample market generator. It makes the data servers'
# files with the clients' own layouts and path builder (database_core) and
# packs them with the LZMA SDK's encoder (support), see market/quick_pack.h.
add_library(market_core STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/market/bar_aggregation.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/market/day_ticks.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/market/exchange_calendar.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/market/invented_names.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/market/market_generator.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/market/market_plan.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/market/quick_pack.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/market/tick_file_encoder.cpp)
target_compile_options(market_core PRIVATE ${TARSEL_GBK_FLAGS})
target_include_directories(market_core PRIVATE ${TARSEL_LZMA_SDK_DIR})
target_compile_definitions(market_core PRIVATE _7ZIP_ST)
target_link_libraries(market_core PUBLIC database_core support tarsel_platform pthread)

add_executable(tarsel_market ${CMAKE_CURRENT_SOURCE_DIR}/market/market_main.cpp)
target_link_libraries(tarsel_market PRIVATE market_core)
tarsel_program(tarsel_market)

if(TARSEL_TESTS)
  tarsel_test(market_parts_test LABELS unit
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/market_parts_test.cpp
    LIBS market_core tarsel_test_support)
  tarsel_test(market_generator_test LABELS integration
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/market_generator_test.cpp
    LIBS market_core signin_core tarsel_test_support)
  add_dependencies(market_generator_test tarsel_market)
endif()
