#include "support/user_name.h"

namespace {

bool is_gbk_lead(unsigned char c) { return c >= 0x81 && c <= 0xfe; }
bool is_gbk_trail(unsigned char c) { return c >= 0x40 && c <= 0xfe && c != 0x7f; }

}  // namespace

bool is_valid_user_name(std::string_view name) {
  if (name.empty() || name.size() > max_user_name_bytes || name == "." || name == "..") return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (is_gbk_lead(c) && i + 1 < name.size() && is_gbk_trail(static_cast<unsigned char>(name[i + 1]))) {
      ++i;  // a two-byte character: its second byte may be '\' or '|' and is no separator
      continue;
    }
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return false;
  }
  return true;
}
