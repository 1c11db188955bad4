// The answer of the session check ("mytarsel/check_session.php"): the
// vendor web server answers "true" or "false"; any text that holds "false"
// ends the session, anything else (also an empty or garbled answer) keeps
// it, since a garbled answer proves nothing against the user.
#pragma once

#include <string_view>

bool session_reply_ends_session(std::string_view reply) noexcept;
