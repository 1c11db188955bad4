#include "support/lzma_lib.h"

#include <cstdlib>

// The SDK's C sources are compiled from the lzma-dev package (see
// support/packed.cmake); their headers live in the same directory.
#include <lzma/LzmaDec.h>
#include <lzma/LzmaEnc.h>

static_assert(LZMA_PROPS_SIZE == lzma_props_size);

namespace {

void* sdk_alloc(void*, std::size_t size) { return size == 0 ? nullptr : std::malloc(size); }
void sdk_free(void*, void* address) { std::free(address); }

ISzAlloc g_alloc = {sdk_alloc, sdk_free};

}  // namespace

extern "C" int LzmaCompress(unsigned char* dest, std::size_t* destLen, const unsigned char* src,
                            std::size_t srcLen, unsigned char* outProps, std::size_t* outPropsSize, int level,
                            unsigned dictSize, int lc, int lp, int pb, int fb, int numThreads) {
  if (destLen == nullptr || outPropsSize == nullptr || outProps == nullptr) return SZ_ERROR_PARAM;
  if (srcLen != 0 && src == nullptr) return SZ_ERROR_PARAM;
  CLzmaEncProps props;
  LzmaEncProps_Init(&props);
  props.level = level;
  props.dictSize = dictSize;
  props.lc = lc;
  props.lp = lp;
  props.pb = pb;
  props.fb = fb;
  props.numThreads = numThreads;
  SizeT props_size = *outPropsSize;
  SizeT dest_len = *destLen;
  int res = LzmaEncode(dest, &dest_len, src, srcLen, &props, outProps, &props_size, 0, nullptr, &g_alloc,
                       &g_alloc);
  *destLen = dest_len;
  *outPropsSize = props_size;
  return res;
}

extern "C" int LzmaUncompress(unsigned char* dest, std::size_t* destLen, const unsigned char* src,
                              std::size_t* srcLen, const unsigned char* props, std::size_t propsSize) {
  if (destLen == nullptr || srcLen == nullptr) return SZ_ERROR_PARAM;
  if (props == nullptr || propsSize != LZMA_PROPS_SIZE) {
    *destLen = 0;
    *srcLen = 0;
    return SZ_ERROR_UNSUPPORTED;
  }
  if (*srcLen != 0 && src == nullptr) return SZ_ERROR_PARAM;
  if (*destLen != 0 && dest == nullptr) return SZ_ERROR_PARAM;
  // LZMA_FINISH_END: when the output reaches *destLen the decoder insists
  // that the stream ends there (range coder finished, or an end marker
  // next) instead of stopping anywhere as LzmaLib's FINISH_ANY does; this
  // is what turns a stream that encodes more than the stated size, and most
  // damaged streams, into SZ_ERROR_DATA.
  ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
  SizeT dest_len = *destLen;
  SizeT src_len = *srcLen;
  int res = LzmaDecode(dest, &dest_len, src, &src_len, props, static_cast<unsigned>(propsSize), LZMA_FINISH_END,
                       &status, &g_alloc);
  *destLen = dest_len;
  *srcLen = src_len;
  if (res != SZ_OK) return res;
  switch (status) {
    case LZMA_STATUS_FINISHED_WITH_MARK:
    case LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK:
      return SZ_OK;
    case LZMA_STATUS_NEEDS_MORE_INPUT:
      return SZ_ERROR_INPUT_EOF;
    default:
      // Not finished although the decoder stopped: never a complete stream.
      return SZ_ERROR_DATA;
  }
}
