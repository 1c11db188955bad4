// The sessions the vendor server has handed out: one per user, the newest
// sign-in's. A new sign-in of the same user ends the previous session, so a
// client that was signed in elsewhere learns it from its session check.
// Sessions live until the server stops.
//
// Thread-safe: every member takes the table's own lock.
#pragma once

#include <map>
#include <mutex>
#include <string>

class session_table {
 public:
  // A fresh session for `user`: 32 lowercase hexadecimal digits from the
  // system's cryptographic random source, replacing the user's previous
  // one. Empty when no random bytes could be had (the sign-in then fails).
  std::string open_session(const std::string& user);

  // Whether `session` is the current session of `user` (constant-time
  // comparison).
  bool is_current(const std::string& user, const std::string& session) const;

  // Ends the session of `user`, if any.
  void close_session(const std::string& user);

 private:
  mutable std::mutex lock_;
  std::map<std::string, std::string> by_user_;
};
