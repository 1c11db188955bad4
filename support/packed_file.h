// The packed container in which every market data file and stock list is
// stored, on disk and on the data servers:
//
//   offset  size  field
//        0     2  magic 0x7887 (bytes 0x87 0x78)
//        2     8  packing time, a Windows file time (UTC, 100 ns since 1601)
//       10     4  size of the unpacked content; 0 marks an unusable file
//       14     5  LZMA coder properties (LzmaLib's 5-byte block)
//       19  rest  raw LZMA stream (LzmaLib's, no further header)
//
// All integers are little-endian. The readers never trust a file: a wrong
// magic, a content size of 0 or beyond max_packed_content_size, a damaged or
// short stream, or a stream that yields another size than the header states
// all read as failure, and no partial content is handed on.
//
// Every operation here is thread-safe (no shared state) and throws nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The header as a record. Its fields are unaligned (packed): copy a field
// into a local before binding a reference or pointer to it.
#pragma pack(push, 1)
struct packed_header {
  std::uint16_t magic;
  std::uint64_t packed_time;
  std::uint32_t content_size;
  std::uint8_t properties[5];
};
#pragma pack(pop)
static_assert(sizeof(packed_header) == 19);
static_assert(offsetof(packed_header, magic) == 0);
static_assert(offsetof(packed_header, packed_time) == 2);
static_assert(offsetof(packed_header, content_size) == 10);
static_assert(offsetof(packed_header, properties) == 14);

inline constexpr std::uint16_t packed_magic = 0x7887;
inline constexpr std::size_t packed_header_size = sizeof(packed_header);

// The largest content the readers accept (and the producer makes). Real
// market files are far smaller; a header asking for more is refused before
// anything is allocated.
inline constexpr std::uint32_t max_packed_content_size = 256u << 20;

// Parses the first 19 bytes of `data` into `out`. False when fewer than 19
// bytes are given or the magic is wrong (`out` is then untouched). Checks
// nothing else: content size 0 or a huge size parse fine.
bool parse_packed_header(const std::uint8_t* data, std::size_t size, packed_header* out);

// Serialises `header` into its 19 little-endian bytes at `out`.
void write_packed_header(const packed_header& header, std::uint8_t* out);

// The in-memory reader behind read_packed_file: `data` is a whole packed
// file. On success `out` holds exactly the content (header's content size)
// and the result is true. On failure the result is false and `out` is empty.
bool unpack_content(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>* out);

// Whether `data` opens as a packed file that may be stored: its header
// parses and either its content size is 0 (the mark of an unusable file,
// which the servers send for empty files) or its stream yields exactly
// that content (unpack_content succeeds). Error pages, cut copies and
// damaged streams do not.
bool is_sound_packed_file(const std::uint8_t* data, std::size_t size);

// The unpacked content of the packed file at `path` (see unpack_content).
// False also when the file cannot be opened or read.
bool read_packed_file(const std::string& path, std::vector<std::uint8_t>* out);

// Writes the unpacked content of `packed_path` to `plain_path`. The plain
// file is replaced in one step, and only when the whole content has been
// read and written: on any failure it is left as it was.
bool unpack_file(const std::string& packed_path, const std::string& plain_path);

// Producer side: header (magic, `packed_time`, content size, properties)
// followed by the stream of LzmaCompress with LzmaLib's defaults (no end
// marker). An empty content makes a valid container whose content size of 0
// marks it unusable, as the data servers do for empty files. False when the
// content is larger than max_packed_content_size or the coder fails; `out`
// is then empty.
bool pack_content(const std::uint8_t* data, std::size_t size, std::uint64_t packed_time,
                  std::vector<std::uint8_t>* out);

// Packs the plain file `plain_path` into `packed_path` (replaced in one step,
// only on success).
bool pack_file(const std::string& plain_path, const std::string& packed_path, std::uint64_t packed_time);

// The current UTC time as a Windows file time: 100-ns units since
// 1601-01-01 00:00:00 UTC.
std::uint64_t windows_file_time_now();
