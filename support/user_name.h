// The rule for user names, shared by the sign-in, the account files and the
// reference vendor server: a name must fit the sign-in's user record and be
// usable as part of a file name in the data directory.
//
// A valid name has 1 to 49 bytes of GBK text, holds no '/', NUL, byte below
// 0x20 or 0x7F, no '\' standing alone (0x5C as the second byte of a GBK
// pair is a character like any other), and is not "." or "..".
#pragma once

#include <cstddef>
#include <string_view>

// The longest name: the user record's 50-byte field with its terminator.
inline constexpr std::size_t max_user_name_bytes = 49;

bool is_valid_user_name(std::string_view name);
