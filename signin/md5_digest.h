// The password digest of the sign-in: MD5 (RFC 1321) of a text's bytes as
// 32 lower-case hexadecimal digits, in digest order. Taken from OpenSSL.
#pragma once

#include <string>
#include <string_view>

// The digest of `text` (every byte, no terminator), or "" when no MD5 is
// available. Thread-safe.
std::string md5_hex_digest(std::string_view text);
