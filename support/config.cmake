list(APPEND SUPPORT_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/config_file.cpp)

if(TARSEL_TESTS AND NOT TARSEL_FUZZ)
  tarsel_test(config_file_test LABELS unit
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/config_file_test.cpp
    LIBS support tarsel_test_support)
endif()

list(APPEND SUPPORT_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vendor_address.cpp)
if(TARSEL_TESTS AND NOT TARSEL_FUZZ)
  tarsel_test(vendor_address_test LABELS unit
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/vendor_address_test.cpp
    LIBS support tarsel_test_support)
endif()
