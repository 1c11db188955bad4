// The session check's answer on arbitrary bytes: it ends the session
// exactly when it holds "false".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "signin/session_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  bool holds = false;
  for (std::size_t i = 0; i + 5 <= size && !holds; ++i) holds = std::memcmp(data + i, "false", 5) == 0;
  if (session_reply_ends_session(reply) != holds) std::abort();
  return 0;
}
