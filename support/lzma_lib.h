// The LzmaLib interface of the LZMA SDK (the two one-call functions), built
// on the SDK's decoder and encoder. Same signatures, defaults and result
// codes as LzmaLib; the decoder is stricter, see LzmaUncompress.
//
// Result codes are the SDK's SZ_* values (0 is success). Both functions are
// thread-safe: every call allocates its own coder state with malloc and
// frees it before returning. They throw nothing.
#pragma once

#include <cstddef>

inline constexpr std::size_t lzma_props_size = 5;

extern "C" {

// Compresses `src` (srcLen bytes) into `dest`.
//   *destLen   in: size of `dest`; out: bytes written.
//   outProps   receives the 5-byte properties block; *outPropsSize must be
//              at least 5 on entry and is 5 on success.
//   level      0..9, -1: 5
//   dictSize   0: the level's default (1 << 24 for level 5)
//   lc, lp, pb, fb, numThreads   -1: the defaults 3, 0, 2, 32, and one
//              thread (this build runs the encoder single-threaded)
// No end marker is written: the reader must know the content size.
// Results: SZ_OK, SZ_ERROR_MEM, SZ_ERROR_PARAM, SZ_ERROR_OUTPUT_EOF (dest
// too small).
int LzmaCompress(unsigned char* dest, std::size_t* destLen, const unsigned char* src, std::size_t srcLen,
                 unsigned char* outProps, std::size_t* outPropsSize, int level, unsigned dictSize, int lc, int lp,
                 int pb, int fb, int numThreads);

// Decompresses the raw stream `src` (*srcLen bytes) with the 5-byte
// properties `props` into `dest`.
//   *destLen  in: size of `dest`; out: bytes produced.
//   *srcLen   in: bytes available; out: bytes consumed.
// The stream may end with an end marker or not. When the output fills `dest`
// exactly, the stream must end there: either the range coder is cleanly
// finished (no marker) or the very next symbol is the end marker. A stream
// that goes on producing data past `dest`, a damaged stream and a short one
// are failures. A stream whose end marker comes before `dest` is full
// succeeds with the smaller *destLen (as in LzmaLib); callers that know the
// exact size compare *destLen. On failure *destLen still reports what was
// produced, but that output must not be used.
// Results: SZ_OK, SZ_ERROR_DATA (damaged, or longer than dest),
// SZ_ERROR_MEM, SZ_ERROR_UNSUPPORTED (bad properties), SZ_ERROR_INPUT_EOF
// (the stream ends too early).
int LzmaUncompress(unsigned char* dest, std::size_t* destLen, const unsigned char* src, std::size_t* srcLen,
                   const unsigned char* props, std::size_t propsSize);

}  // extern "C"
