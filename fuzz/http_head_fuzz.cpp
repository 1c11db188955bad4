// The bounded HTTP front's request-head parser on arbitrary bytes: nothing
// may crash, and a head taken as complete lies within every bound (its
// length, its header count) and names a method and a target.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/http_front.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  front_limits limits;
  limits.max_request_line_bytes = 256;
  limits.max_head_bytes = 1024;
  limits.max_header_count = 8;
  const std::string buffer(reinterpret_cast<const char*>(data), size);
  front_request r;
  std::size_t length = 0;
  if (parse_request_head(buffer, limits, &r, &length) != head_state::complete) return 0;
  if (length > buffer.size() || length > limits.max_head_bytes) std::abort();
  if (r.headers.size() > limits.max_header_count) std::abort();
  if (r.method.empty() || r.target.empty() || r.target[0] != '/') std::abort();
  if (r.target.size() > limits.max_request_line_bytes) std::abort();
  return 0;
}
