// Reading INI-style settings files (sections in square brackets, key=value
// lines), with the rules of the Windows profile reader the settings files were
// written for:
//   - section and key names compare case-insensitively (ASCII letters only);
//   - the first matching section and, inside it, the first matching key win;
//   - blanks (space, tab) around names and values are dropped;
//   - one pair of matching surrounding quotes (" or ') is removed from a value;
//   - lines whose first non-blank character is ';' are comments, lines without
//     '=' (other than section headers) are ignored, and so are key lines
//     before the first section header;
//   - lines end with LF or CR LF; a UTF-8 byte-order mark at the start of the
//     file is skipped;
//   - all other bytes pass through unchanged (GBK values survive), a value
//     ends at an embedded NUL byte;
//   - the value is cut to fit the caller's buffer.
// Nothing is cached: every call opens and reads the file again, so an edit on
// disk is seen by the next call. Only regular files of at most
// ini_max_file_size bytes are read; anything else reads as a missing file.
#pragma once

#include <cstddef>

namespace platform {

// Larger files are refused (read as missing), so a huge or endless file cannot
// exhaust memory. Settings files are a few hundred bytes.
constexpr std::size_t ini_max_file_size = 4u * 1024u * 1024u;

// Stands in for GetPrivateProfileStringA: copies the value of `key` in
// `section` of the INI file at `path` (or `default_value` when the file,
// section or key is missing) into `out` (size `size`, always zero-terminated
// when size > 0), cut to size - 1 bytes; answers the number of bytes copied
// (without the terminator). Trailing blanks of `default_value` are dropped, as
// the Windows reader does. A null section, key or path reads as missing; a
// null default reads as "". Safe to call from any thread.
unsigned read_ini_string(const char* section, const char* key, const char* default_value,
                         char* out, unsigned size, const char* path) noexcept;

// The same lookup on INI text already in memory (`text`, `length` bytes, need
// not be zero-terminated): the parser behind read_ini_string.
unsigned read_ini_text(const char* text, std::size_t length, const char* section, const char* key,
                       const char* default_value, char* out, unsigned size) noexcept;

}  // namespace platform
