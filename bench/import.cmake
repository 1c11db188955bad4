# tarsel_import on a year of five-minute bars against packing the same files
# (import_core, from tools/).
add_executable(import_bench ${CMAKE_CURRENT_SOURCE_DIR}/import_bench.cpp)
target_link_libraries(import_bench PRIVATE import_core)
set_target_properties(import_bench PROPERTIES BUILD_RPATH "${TARSEL_PROGRAM_DIR}")
