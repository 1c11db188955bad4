/*
 * Percent-encodes a text byte by byte, so a multi-byte UTF-8 character becomes several escapes.
 */
#include "support/percent_encoding.h"

std::string percent_encode(std::string_view value) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size() * 3);
  // Unsigned, so that c >> 4 stays within 0 to 15 for bytes from 0x80 up: 0xE9 gives "%E9".
  for (unsigned char c : value) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 0x0f]);
    }
  }
  return out;
}
