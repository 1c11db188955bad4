// The vendor's database: users, sessions and usage reports, kept where
// every instance of the server can share them.
//
//   - PostgreSQL when the settings name a postgresql:// address
//     ([database] url=); any number of instances share it;
//   - otherwise the SQLite file of [database] file= (default "vendor.db"),
//     the embedded default, which needs no server.
//
// open() connects once, brings the schema to its current version
// (vendor_schema.h) and keeps a pool of at most `connections` connections,
// made again as needed after the database was away.
//
// Thread-safe: the stores may be used from any thread.
#pragma once

#include <memory>
#include <string>

#include "tools/vendor/database_settings.h"
#include "tools/vendor/sql_pool.h"
#include "tools/vendor/sql_report_store.h"
#include "tools/vendor/sql_session_store.h"
#include "tools/vendor/sql_user_store.h"

class vendor_database {
 public:
  // Null, with a reason in `error` (never a password), when the database
  // cannot be reached or its schema cannot be brought up to date.
  static std::unique_ptr<vendor_database> open(const database_settings& settings, std::size_t connections,
                                               std::string* error);

  user_store& users() { return users_; }
  session_store& sessions() { return sessions_; }
  sql_report_store& reports() { return reports_; }
  // "PostgreSQL" or "SQLite <file>", for messages.
  const std::string& description() const { return description_; }

 private:
  vendor_database(sql_pool::opener open, std::size_t connections, std::string description)
      : pool_(std::move(open), connections),
        users_(pool_),
        sessions_(pool_),
        reports_(pool_),
        description_(std::move(description)) {}

  sql_pool pool_;
  sql_user_store users_;
  sql_session_store sessions_;
  sql_report_store reports_;
  std::string description_;
};
