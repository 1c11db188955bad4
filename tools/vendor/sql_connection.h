// One connection to the vendor's database, SQLite or PostgreSQL, behind one
// small interface so that the stores (users, sessions, reports) are written
// once for both.
//
// Statements name their parameters $1, $2, ...; the values are always bound
// by the database's own library, never pasted into the statement's text.
// Every value read comes back as text (an integer in decimal); SQL NULL
// reads as "".
//
// Not thread-safe: one caller at a time (sql_pool hands connections out).
// Nothing is thrown; failures are plain results with a reason in error().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class sql_dialect { sqlite, postgresql };

struct sql_value {
  bool is_integer = false;
  std::int64_t integer = 0;
  std::string text;

  sql_value(std::int64_t value) : is_integer(true), integer(value) {}  // NOLINT: implicit by design
  sql_value(std::string value) : text(std::move(value)) {}             // NOLINT
  sql_value(const char* value) : text(value) {}                        // NOLINT
};

using sql_row = std::vector<std::string>;

class sql_connection {
 public:
  virtual ~sql_connection() = default;

  virtual sql_dialect dialect() const = 0;

  // Runs one statement with `params` bound to $1, $2, ...; the rows it
  // answers go to `rows` when that is not null. False, with error(), when
  // the statement fails.
  virtual bool run(const std::string& sql, const std::vector<sql_value>& params = {},
                   std::vector<sql_row>* rows = nullptr) = 0;

  // False once the link to the database is lost; the pool then drops the
  // connection instead of lending it again.
  virtual bool healthy() const = 0;

  // The reason of the last failure (never a password).
  virtual const std::string& error() const = 0;
};

// A write transaction on `c`: begun at construction (for SQLite with the
// write lock taken at once, so that two writers wait for each other rather
// than fail halfway), rolled back at destruction unless committed.
class sql_transaction {
 public:
  explicit sql_transaction(sql_connection& c);
  ~sql_transaction();
  sql_transaction(const sql_transaction&) = delete;
  sql_transaction& operator=(const sql_transaction&) = delete;

  // Whether the transaction began.
  bool begun() const { return begun_; }
  bool commit();

 private:
  sql_connection& c_;
  bool begun_ = false;
  bool done_ = false;
};
