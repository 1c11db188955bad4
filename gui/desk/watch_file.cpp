#include "gui/desk/watch_file.h"

#include <cerrno>
#include <cstdint>
#include <set>

#include "platform/durable_file.h"
#include "platform/program_path.h"
#include "platform/regular_file.h"
#include "support/user_name.h"

namespace {

constexpr std::size_t record_bytes = 4;
constexpr std::uint32_t largest_code = 999999;

std::string six_digits(std::uint32_t number) {
  std::string text = std::to_string(number);
  return std::string(6 - text.size(), '0') + text;
}

// The number of a six-digit text; false for anything else.
bool code_number_of(const std::string& code, std::uint32_t* number) {
  if (code.size() != 6) return false;
  std::uint32_t n = 0;
  for (char c : code) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + std::uint32_t(c - '0');
  }
  *number = n;
  return true;
}

}  // namespace

std::string watch_file_path(const std::string& user) {
  if (!is_valid_user_name(user)) return std::string();
  return platform::program_dir() + "data/watch_" + user + ".db";
}

watch_file_content read_watch_file(const std::string& user) {
  watch_file_content out;
  const std::string path = watch_file_path(user);
  if (path.empty()) return out;
  const std::string name = "watch_" + user + ".db";
  std::string bytes;
  switch (platform::read_regular_file(path, max_watch_codes * record_bytes, &bytes)) {
    case platform::regular_read::done:
      break;
    case platform::regular_read::missing:
      return out;
    case platform::regular_read::not_regular:
      out.damage = "自选文件 " + name + " 不是普通文件, 自选按空列表读取";
      return out;
    case platform::regular_read::too_large:
      out.damage = "自选文件 " + name + " 已损坏 (超过 " + std::to_string(max_watch_codes) + " 只), 自选按空列表读取";
      return out;
    case platform::regular_read::failed:
      out.damage = "自选文件 " + name + " 无法读取, 自选按空列表读取";
      return out;
  }
  if (bytes.size() % record_bytes != 0) {
    out.damage = "自选文件 " + name + " 已损坏 (大小不是 4 字节的整数倍), 自选按空列表读取";
    return out;
  }
  std::set<std::uint32_t> seen;
  for (std::size_t at = 0; at < bytes.size(); at += record_bytes) {
    std::uint32_t n = 0;
    for (std::size_t i = 0; i < record_bytes; ++i) n |= std::uint32_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    if (n > largest_code || !seen.insert(n).second) {
      out.damage = "自选文件 " + name + " 已损坏 (第 " + std::to_string(at / record_bytes + 1) +
                   " 条记录不是股票代码或重复), 自选按空列表读取";
      out.codes.clear();
      return out;
    }
    out.codes.push_back(six_digits(n));
  }
  return out;
}

int write_watch_file(const std::string& user, const std::vector<std::string>& codes) {
  const std::string path = watch_file_path(user);
  if (path.empty() || codes.size() > max_watch_codes) return EINVAL;
  std::string bytes;
  for (const std::string& code : codes) {
    std::uint32_t n = 0;
    if (!code_number_of(code, &n)) return EINVAL;
    for (std::size_t i = 0; i < record_bytes; ++i) bytes.push_back(char((n >> (8 * i)) & 0xff));
  }
  return platform::replace_file_checked(path, bytes.data(), bytes.size(), 0600);
}
