#include "signin/session_reply.h"

bool session_reply_ends_session(std::string_view reply) noexcept {
  return reply.find("false") != std::string_view::npos;
}
