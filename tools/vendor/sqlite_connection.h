// A connection to an SQLite database file (sql_connection.h), the embedded
// default of the vendor server: one file, in WAL mode, so that readers never
// wait for the writer and several processes on one machine may share it.
//
// With `create`, a file that does not exist is created with mode 0600 (its
// -wal and -shm companions take the same mode), since it holds the users'
// password digests. Waits up to `wait_ms` for another connection's write
// lock, then fails (the caller answers "unavailable").
//
// The connection stays with the file it opened: once the path no longer
// leads to that file (moved, deleted or replaced while the server runs),
// every statement fails and healthy() turns false, rather than writes going
// on into a file nobody will read again; a later connection opens whatever
// the path then leads to, and never creates one.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "tools/vendor/sql_connection.h"

struct sqlite3;
struct sqlite3_stmt;

class sqlite_connection : public sql_connection {
 public:
  // Null, with a reason in `error`, when the file cannot be opened or
  // created or is not an SQLite database.
  static std::unique_ptr<sqlite_connection> open(const std::string& path, int wait_ms, bool create,
                                                 std::string* error);
  ~sqlite_connection() override;

  sql_dialect dialect() const override { return sql_dialect::sqlite; }
  bool run(const std::string& sql, const std::vector<sql_value>& params = {},
           std::vector<sql_row>* rows = nullptr) override;
  bool healthy() const override { return !lost_; }
  const std::string& error() const override { return error_; }

 private:
  sqlite_connection(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  // Whether the path still leads to the file opened; sets lost_ when not.
  bool still_the_file();

  sqlite3* db_;
  std::string path_;
  unsigned long device_ = 0, inode_ = 0;  // of the file opened
  bool lost_ = false;
  std::map<std::string, sqlite3_stmt*> prepared_;  // by statement text, finalized with the connection
  std::string error_;
};
