// The browser desk's access token: 16 bytes from the kernel's random
// source (never the replay's seeded generator), shown as 32 lower-case hex
// digits, and compared in time that does not depend on where the texts
// differ.
#pragma once

#include <string>

// 32 hex digits; empty when the kernel gives no random bytes.
std::string make_access_token();

// Whether `given` equals `token`, in time independent of their content
// (only the length of `given` shows).
bool same_token(const std::string& given, const std::string& token);
