// The sessions in the vendor's database (session_store.h; table sessions
// of vendor_schema.h): one row per user with the SHA-256 hex of its
// session text, replaced in one statement by each sign-in, so instances
// sharing the database agree on the one current session.
//
// Thread-safe: each call borrows its own connection from the pool.
#pragma once

#include "tools/vendor/session_store.h"
#include "tools/vendor/sql_pool.h"

class sql_session_store : public session_store {
 public:
  explicit sql_session_store(sql_pool& pool) : pool_(pool) {}  // `pool` outlives the store

  bool open_session(const std::string& user, const std::string& session_text) override;
  store_answer is_current(const std::string& user, const std::string& session_text) override;

 private:
  sql_pool& pool_;
};
