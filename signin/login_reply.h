// The two forms of a sign-in answer.
//
// The vendor web server's answer is an INI text:
//   [INFO]
//   loginstate=<number>     0 (or missing, or not a number): refused
//   session=<text>          the session handed out
// read with the profile-reader rules (names case-insensitive, first match
// wins, values trimmed and cut to their buffers).
//
// The built-in answer of the offline test mode is one text
//   user "&" session "&" host "%" body
// Nothing here is GBK-specific and nothing allocates beyond the results;
// both readers accept arbitrary bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What the server's answer says.
struct login_reply {
  // "loginstate" of [INFO]: at most 9 characters, read by an optional sign
  // and the leading digits; "0" when missing.
  std::int32_t login_state = 0;
  // "session" of [INFO]: at most 49 characters; "0" when missing.
  std::string session;
};

inline constexpr unsigned login_state_max_chars = 9;
inline constexpr unsigned login_session_max_chars = 49;

// Reads the answer saved at `path`. A missing or unreadable file reads as
// the defaults (login_state 0).
login_reply read_login_reply_file(const std::string& path);

// The same for an answer already in memory (`length` bytes, need not be
// zero-terminated).
login_reply read_login_reply_text(const char* text, std::size_t length);

// The parts of a built-in answer.
struct split_reply {
  std::string user_name;  // header up to its first "&", leading TAB/LF/CR removed
  std::string session;    // between the header's first and last "&" (empty with fewer than two)
  std::string host;       // after the header's last "&" (empty without any "&")
  std::string body;       // after the first "%" (empty without one)
};

// Splits `text`: header = the text before the first "%" (all of it when
// there is none).
split_reply split_login_reply(std::string_view text);
