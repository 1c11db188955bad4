# The user-name rule: its own small library, so that the reference vendor
# server links it without the rest of the support library.
add_library(tarsel_user_name STATIC ${CMAKE_CURRENT_SOURCE_DIR}/user_name.cpp)
list(APPEND SUPPORT_LIBRARIES tarsel_user_name)

if(TARSEL_TESTS AND NOT TARSEL_FUZZ)
  tarsel_test(user_name_test LABELS unit
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/user_name_test.cpp
    LIBS tarsel_user_name tarsel_test_support)
endif()
