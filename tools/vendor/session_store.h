// Where the vendor server keeps its sessions: one per user, the newest
// sign-in's. A new sign-in of the same user ends the previous session,
// wherever it was made, so a client signed in elsewhere learns it from its
// session check.
//
// Only a hash of each session text is kept (session_hash_of), so what the
// store holds is no session anyone can present; the check hashes what the
// client sends.
//
// Implementations are thread-safe; nothing is thrown.
#pragma once

#include <string>

#include "tools/vendor/store_answer.h"

class session_store {
 public:
  virtual ~session_store() = default;

  // Makes `session_text` the session of `user`, replacing the user's
  // previous one. False when it cannot be stored.
  virtual bool open_session(const std::string& user, const std::string& session_text) = 0;
  // yes when `session_text` is the current session of `user`.
  virtual store_answer is_current(const std::string& user, const std::string& session_text) = 0;
};

// A fresh session text: 32 lowercase hexadecimal digits from the system's
// cryptographic random source; empty when no random bytes could be had.
std::string new_session_text();

// The SHA-256 of `session_text` as 64 lowercase hexadecimal digits.
std::string session_hash_of(const std::string& session_text);

// Whether two hashes are equal, in constant time for equal lengths.
bool same_session_hash(const std::string& a, const std::string& b);
