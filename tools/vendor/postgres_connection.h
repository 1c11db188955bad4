// A connection to a PostgreSQL database (sql_connection.h), through libpq,
// for vendor servers of several instances that share their users, sessions
// and reports.
//
// `url` is a libpq connection URI ("postgresql://host/db?..."); libpq's own
// files and variables fill in what it leaves out (the service file for
// "?service=NAME", the password file ~/.pgpass or PGPASSFILE), so that no
// password needs to stand in the settings or on a command line. Connecting
// waits at most about `wait_ms` (libpq counts whole seconds, at least 2)
// unless the URI sets its own connect_timeout.
//
// A connection whose link broke (a stopped or restarted database server)
// says so through healthy(); sql_pool then drops it and connects afresh
// for the next caller, so the server recovers by itself.
#pragma once

#include <memory>
#include <string>

#include "tools/vendor/database_settings.h"
#include "tools/vendor/sql_connection.h"

struct pg_conn;

class postgres_connection : public sql_connection {
 public:
  // Null, with a reason in `error`, when no connection can be made.
  static std::unique_ptr<postgres_connection> open(const std::string& url, int wait_ms, std::string* error);
  ~postgres_connection() override;

  sql_dialect dialect() const override { return sql_dialect::postgresql; }
  bool run(const std::string& sql, const std::vector<sql_value>& params = {},
           std::vector<sql_row>* rows = nullptr) override;
  bool healthy() const override;
  const std::string& error() const override { return error_; }

 private:
  explicit postgres_connection(pg_conn* c) : conn_(c) {}
  pg_conn* conn_;
  std::string error_;
};
