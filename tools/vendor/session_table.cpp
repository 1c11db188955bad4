#include "tools/vendor/session_table.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

std::string session_table::open_session(const std::string& user) {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
  static const char digits[] = "0123456789abcdef";
  std::string session;
  for (unsigned char b : bytes) {
    session += digits[b >> 4];
    session += digits[b & 15];
  }
  std::lock_guard<std::mutex> guard(lock_);
  by_user_[user] = session;
  return session;
}

bool session_table::is_current(const std::string& user, const std::string& session) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = by_user_.find(user);
  if (it == by_user_.end() || it->second.size() != session.size() || session.empty()) return false;
  return CRYPTO_memcmp(it->second.data(), session.data(), session.size()) == 0;
}

void session_table::close_session(const std::string& user) {
  std::lock_guard<std::mutex> guard(lock_);
  by_user_.erase(user);
}
