// The browser desk's request guard on arbitrary requests: the fields of a
// request come from the input, split at NUL bytes. Nothing may crash; a
// request under /api/ without the token header is never answered, nor one
// naming another host, nor a change that is not a JSON POST.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "gui/http_server/request_guard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && fields.size() < 7)
      fields.emplace_back();
    else
      fields.back() += char(data[i]);
  }
  fields.resize(7);
  desk_request r{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], !fields[5].empty()};
  const desk_guard guard{8080, "0123456789abcdef0123456789abcdef"};
  if (guard.judge(r) != desk_verdict::answer) return 0;
  if (r.host != "127.0.0.1:8080" && r.host != "localhost:8080") std::abort();
  if (desk_api_path(r.path) && r.token != guard.token) std::abort();
  if (r.method == "POST" && r.content_type != "application/json") std::abort();
  if (r.method != "GET" && r.method != "POST") std::abort();
  return 0;
}
