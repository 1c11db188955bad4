add_executable(platform_probe platform_probe.cpp)
target_compile_options(platform_probe PRIVATE ${TARSEL_GBK_FLAGS})
target_link_libraries(platform_probe PRIVATE tarsel_platform)
set_target_properties(platform_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
  BUILD_RPATH "${TARSEL_PROGRAM_DIR}")

tarsel_test(platform_sync_test LABELS unit concurrency
  SOURCES sync_test.cpp
  LIBS tarsel_platform)

tarsel_test(platform_services_test LABELS unit
  SOURCES services_test.cpp
  LIBS tarsel_platform tarsel_test_support)
add_dependencies(platform_services_test platform_probe)
