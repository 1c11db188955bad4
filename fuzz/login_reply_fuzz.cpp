// Both forms of a sign-in answer on arbitrary bytes: the INI answer of the
// vendor web server and the built-in "user&session&host%body" text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "signin/login_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const login_reply reply = read_login_reply_text(text, size);
  if (reply.session.size() > login_session_max_chars) std::abort();

  const split_reply parts = split_login_reply(std::string_view(text, size));
  if (parts.user_name.size() + parts.session.size() + parts.host.size() + parts.body.size() > size) std::abort();
  if (!parts.user_name.empty()) {
    const char first = parts.user_name.front();
    if (first == '\t' || first == '\n' || first == '\r') std::abort();
  }
  return 0;
}
