// Where the vendor server keeps the users it signs in: names with the
// salted, stretched digest of each password's MD5 hex (users_file.h holds
// the password rule). Names are the clients' GBK bytes.
//
// Implementations are thread-safe. Nothing is thrown; failures are plain
// results.
#pragma once

#include <string>
#include <vector>

#include "tools/vendor/store_answer.h"
#include "tools/vendor/users_file.h"

class user_store {
 public:
  virtual ~user_store() = default;

  // yes with the entry in `entry`; no when `name` is not kept.
  virtual store_answer find(const std::string& name, user_entry* entry) = 0;
  // Adds the entries or replaces those of the same names: all or none.
  // False, with a reason, when they cannot be stored (also when a name
  // cannot be kept, naming it).
  virtual bool put(const std::vector<user_entry>& entries, std::string* error) = 0;
  // Removes `name` and ends its session; no when it was not kept.
  virtual store_answer remove(const std::string& name) = 0;
  // Every name kept, in byte order. False when they cannot be read.
  virtual bool names(std::vector<std::string>* names) = 0;
};
