// The users the reference vendor server signs in.
//
// The clients send the MD5 hex of the password; that text is therefore what
// a user proves. The file never holds it: each line keeps a salted,
// stretched digest of it (PBKDF2-HMAC-SHA256), so a copy of the file does
// not let anyone sign in. One user per line, fields separated by TAB:
//
//   name  "pbkdf2-sha256"  iterations  salt (hex)  digest (hex)
//
// Lines starting with '#' and empty lines are ignored. Names are the bytes
// the clients send (GBK); they hold no TAB, CR, LF or NUL and are 1 to 99
// bytes long. The file is written whole to a temporary file and renamed over
// the old one, with mode 0600.
//
// A users_file is a plain value: no locks; the server loads a fresh copy for
// every sign-in, so edits take effect without a restart.
#pragma once

#include <string>
#include <vector>

struct user_entry {
  std::string name;
  int iterations = 0;
  std::string salt;    // raw bytes
  std::string digest;  // raw bytes (32)
};

class users_file {
 public:
  // Reads `path`; a missing file is an empty list. False, with the line
  // number in `error`, when a line is malformed (nothing is kept then).
  bool load(const std::string& path, std::string* error);
  // Writes the list to `path` (replaced in one step). False with a reason.
  bool save(const std::string& path, std::string* error) const;

  // Whether `name` is listed and `password_md5_hex` (either case) is the
  // MD5 hex of its password. Compares in constant time, and takes the same
  // work (one stretched digest) for an unknown name or a malformed text.
  bool verify(const std::string& name, const std::string& password_md5_hex) const;

  // Adds `name` or replaces its password. False when the name or the MD5
  // hex is not valid.
  bool set_user(const std::string& name, const std::string& password_md5_hex);
  // False when `name` was not listed.
  bool remove_user(const std::string& name);

  std::vector<std::string> names() const;
  const std::vector<user_entry>& entries() const { return entries_; }

 private:
  std::vector<user_entry> entries_;
};

// Iterations for new entries: stretches a guess to a few milliseconds.
inline constexpr int user_digest_iterations = 10000;

// Whether the file can hold `name` (1 to 99 bytes, no TAB, CR, LF or NUL,
// not starting with '#'). New users are held to the stricter shared rule
// (support/user_name.h) by `users add`; this one reads files written before.
bool fits_users_file(const std::string& name);
// 32 hexadecimal digits (either case).
bool is_md5_hex(const std::string& text);
// The MD5 digest of `bytes` as 32 lowercase hexadecimal digits, as the
// clients make it from a password.
std::string md5_hex_of(const std::string& bytes);

// The password rule, whatever keeps the entries (this file or the
// database, user_store.h):
// A fresh entry for `name` with a new random salt and the stretched digest
// of `password_md5_hex`. False when the name or the MD5 hex is not valid.
bool make_user_entry(const std::string& name, const std::string& password_md5_hex, user_entry* out);
// Whether `password_md5_hex` proves `entry`; null stands for a name that is
// not listed, and costs the same work (then false). Constant-time compare.
bool verify_user_entry(const user_entry* entry, const std::string& password_md5_hex);
// Whether `e` is an entry of the scheme below with a digest of full size.
bool is_whole_user_entry(const user_entry& e);
// "pbkdf2-sha256", the one scheme the entries use.
const char* user_digest_scheme();
// Lowercase hex of raw bytes, and back (false when `text` is not hex).
std::string hex_of(const std::string& bytes);
bool bytes_of_hex(const std::string& text, std::string* bytes);
