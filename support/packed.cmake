# Packed container: the LZMA SDK's decoder and encoder (C sources shipped by
# Debian's lzma-dev in /usr/include/lzma, compiled here as they stand), our
# LzmaLib-shaped calls on top, and the container reader and producer.
set(TARSEL_LZMA_SDK_DIR /usr/include/lzma CACHE PATH "Directory of the LZMA SDK C sources (lzma-dev)")
foreach(f LzmaDec.c LzmaEnc.c LzFind.c LzmaDec.h LzmaEnc.h)
  if(NOT EXISTS ${TARSEL_LZMA_SDK_DIR}/${f})
    message(FATAL_ERROR "LZMA SDK source ${TARSEL_LZMA_SDK_DIR}/${f} not found (install lzma-dev: scripts/setup)")
  endif()
endforeach()
set(TARSEL_LZMA_SDK_SOURCES
  ${TARSEL_LZMA_SDK_DIR}/LzmaDec.c
  ${TARSEL_LZMA_SDK_DIR}/LzmaEnc.c
  ${TARSEL_LZMA_SDK_DIR}/LzFind.c)
# Single-threaded encoder (no LzFindMt); the SDK's code is not ours to fix,
# so its warnings are silenced; its symbols stay inside the modules. It is
# optimised in every build, debug and sanitizer builds included: the tests
# that make and read whole sample markets spend most of their time in the
# coder, which unoptimised runs several times slower.
set_source_files_properties(${TARSEL_LZMA_SDK_SOURCES} PROPERTIES
  COMPILE_DEFINITIONS _7ZIP_ST
  COMPILE_OPTIONS "-w;-fvisibility=hidden;-O2")

list(APPEND SUPPORT_SOURCES
  ${TARSEL_LZMA_SDK_SOURCES}
  ${CMAKE_CURRENT_SOURCE_DIR}/lzma_lib.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/packed_file.cpp)

if(TARSEL_TESTS AND NOT TARSEL_FUZZ)
  tarsel_test(packed_file_test LABELS unit
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/packed_file_test.cpp
    LIBS support)
endif()
