// The browser desk's request guard on arbitrary requests: the fields of a
// request come from the input, split at NUL bytes. Nothing may crash, and a
// request without the right cookie or first-visit token is never answered.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "gui/web/request_guard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && fields.size() < 8)
      fields.emplace_back();
    else
      fields.back() += char(data[i]);
  }
  fields.resize(8);
  desk_request r{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], !fields[6].empty()};
  const desk_guard guard{8080, "0123456789abcdef0123456789abcdef"};
  const desk_verdict v = guard.judge(r);
  const bool has_cookie = cookie_value(r.cookie, guard.cookie_name()) == guard.token;
  const bool first_visit = r.method == "GET" && r.path == "/" && r.query_token == guard.token;
  if (v == desk_verdict::answer && !has_cookie) std::abort();
  if (v == desk_verdict::set_cookie && !first_visit) std::abort();
  return 0;
}
