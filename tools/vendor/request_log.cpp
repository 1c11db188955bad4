#include "tools/vendor/request_log.h"

#include <strings.h>

#include <ctime>

namespace {

bool is_secret(const std::string& name) {
  // The name as a server would decode it: a client can spell "pass" with
  // escapes and it is still the password.
  std::string decoded;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '%' && i + 2 < name.size()) {
      auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
      };
      int high = hex(name[i + 1]);
      int low = hex(name[i + 2]);
      if (high >= 0 && low >= 0) {
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    decoded += name[i] == '+' ? ' ' : name[i];
  }
  return strcasecmp(decoded.c_str(), "pass") == 0 || strcasecmp(decoded.c_str(), "password") == 0 ||
         strcasecmp(decoded.c_str(), "session") == 0;
}

std::string printable(const std::string& text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (c > 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string redacted_target(const std::string& target) {
  const std::size_t question = target.find('?');
  if (question == std::string::npos) return printable(target);
  std::string out = target.substr(0, question + 1);
  const std::string query = target.substr(question + 1);
  std::size_t start = 0;
  while (true) {
    std::size_t amp = query.find('&', start);
    std::string pair = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    std::size_t equals = pair.find('=');
    std::string name = pair.substr(0, equals);
    if (is_secret(name)) pair = name + "=***";
    out += pair;
    if (amp == std::string::npos) break;
    out += '&';
    start = amp + 1;
  }
  return printable(out);
}

std::string utc_time_text() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

std::string cut_for_log(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  if (limit < 3) return std::string(limit, '.');
  std::size_t keep = limit - 3;
  // An escape is "%XX": a '%' among the last two kept characters begins
  // one that the cut would split.
  for (std::size_t back = 1; back <= 2 && back <= keep; ++back)
    if (text[keep - back] == '%') {
      keep -= back;
      break;
    }
  return text.substr(0, keep) + "...";
}

request_log::~request_log() {
  if (own_) std::fclose(file_);
}

bool request_log::open(const std::string& path, std::uint64_t max_bytes) {
  std::lock_guard<std::mutex> guard(lock_);
  if (path.empty()) return true;
  std::FILE* f = std::fopen(path.c_str(), "ae");
  if (f == nullptr) return false;
  if (own_) std::fclose(file_);
  file_ = f;
  own_ = true;
  path_ = path;
  max_bytes_ = max_bytes;
  std::fseek(file_, 0, SEEK_END);
  const long at = std::ftell(file_);
  size_ = at > 0 ? static_cast<std::uint64_t>(at) : 0;
  return true;
}

void request_log::rotate() {
  std::fclose(file_);
  // When the rename fails the file is begun anew in place: the bound holds
  // either way, at the cost of the older lines.
  if (std::rename(path_.c_str(), (path_ + ".1").c_str()) != 0) std::remove(path_.c_str());
  file_ = std::fopen(path_.c_str(), "ae");
  if (file_ == nullptr) {
    file_ = stdout;  // nowhere else to go; the server keeps serving
    own_ = false;
  }
  size_ = 0;
}

void request_log::write(const std::string& remote, const std::string& method, const std::string& target, int status,
                        std::size_t body_bytes, const std::string& range) {
  std::string line = utc_time_text() + " " + printable(remote) + " " + cut_for_log(printable(method), 16) + " " +
                     cut_for_log(redacted_target(target)) + " " + std::to_string(status) + " " +
                     std::to_string(body_bytes);
  if (!range.empty()) line += " range=" + cut_for_log(printable(range));
  line += '\n';
  std::lock_guard<std::mutex> guard(lock_);
  if (own_ && max_bytes_ > 0 && size_ > 0 && size_ + line.size() > max_bytes_) rotate();
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);
  if (own_) size_ += line.size();
}
