// The users in the vendor's database (user_store.h; table users of
// vendor_schema.h). Names are kept as UTF-8; a name whose GBK bytes do not
// convert to UTF-8 and back unchanged cannot be kept, and is looked up as
// not kept, so two names can never meet in one row.
//
// Thread-safe: each call borrows its own connection from the pool.
#pragma once

#include "tools/vendor/sql_pool.h"
#include "tools/vendor/user_store.h"

class sql_user_store : public user_store {
 public:
  explicit sql_user_store(sql_pool& pool) : pool_(pool) {}  // `pool` outlives the store

  store_answer find(const std::string& name, user_entry* entry) override;
  bool put(const std::vector<user_entry>& entries, std::string* error) override;
  store_answer remove(const std::string& name) override;
  bool names(std::vector<std::string>* names) override;

 private:
  sql_pool& pool_;
};

// The UTF-8 form a GBK user name is kept under; false when the name does
// not convert both ways unchanged.
bool stored_user_name(const std::string& gbk, std::string* utf8);
