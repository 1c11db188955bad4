# tarsel_import: a person's own CSV data into the data servers' tree, with
# the generator's encoders and packer (market_core).
add_library(import_core STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/import/csv_table.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/import/csv_values.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/import/import_tables.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/import/library_tables.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/import/market_import.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/import/minute_trades.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/import/staged_tree.cpp)
target_link_libraries(import_core PUBLIC market_core database_core support tarsel_platform)

add_executable(tarsel_import ${CMAKE_CURRENT_SOURCE_DIR}/import/import_main.cpp)
target_link_libraries(tarsel_import PRIVATE import_core)
tarsel_program(tarsel_import)

if(TARSEL_TESTS)
  tarsel_test(import_parts_test LABELS unit
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/import_parts_test.cpp
    LIBS import_core tarsel_test_support)
  tarsel_test(import_test LABELS integration
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/import_test.cpp
    LIBS import_core signin_core tarsel_test_support)
  add_dependencies(import_test tarsel_import)
  tarsel_test(library_import_test LABELS integration
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/library_import_test.cpp
    LIBS import_core signin_core tarsel_test_support)
  add_dependencies(library_import_test tarsel_import)
endif()
