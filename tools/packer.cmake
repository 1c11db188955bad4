# tarsel_pack: packs, unpacks and inspects packed container files.
add_executable(tarsel_pack ${CMAKE_CURRENT_SOURCE_DIR}/packer.cpp)
target_link_libraries(tarsel_pack PRIVATE support)
tarsel_program(tarsel_pack)

if(TARSEL_TESTS)
  tarsel_test(packer_test LABELS integration
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/packer_test.cpp
    LIBS support tarsel_test_support)
  add_dependencies(packer_test tarsel_pack)
endif()
