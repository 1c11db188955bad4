// The one Range header form the data servers honour: a single
// "bytes=first-last", "bytes=first-" or "bytes=-suffix". The clients only
// ever send the first two (the 19-byte header probe, open-ended resumes).
#pragma once

#include <cstdint>
#include <string>

struct byte_range {
  enum kind_type {
    whole,          // no range, or one the server may ignore: 200 and the whole body
    partial,        // 206: bytes first .. last (inclusive), both inside the resource
    unsatisfiable,  // 416: the range starts at or after the end of the resource, or is malformed
  };
  kind_type kind = whole;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

// Applies `header` (the Range header's value, empty when absent) to a
// resource of `length` bytes. Several ranges or another unit give `whole`,
// as HTTP allows. A "bytes=" value that is not one valid range (no dash,
// not digits, last before first, nothing after "bytes=") is
// `unsatisfiable`. A last position past the end is cut to the end, however
// large its number (more than 64 bits included); a suffix longer than the
// resource covers all of it.
byte_range parse_byte_range(const std::string& header, std::uint64_t length);

// "bytes first-last/length" of a partial answer, "bytes */length" of an
// unsatisfiable one; empty for `whole`.
std::string content_range_text(const byte_range& range, std::uint64_t length);
