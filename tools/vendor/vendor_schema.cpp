#include "tools/vendor/vendor_schema.h"

#include <vector>

namespace {

// Each version's statements for one dialect; version N is steps[N - 1].
std::vector<std::vector<std::string>> steps_for(sql_dialect d) {
  const bool pg = d == sql_dialect::postgresql;
  const std::string id = pg ? "id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY" : "id INTEGER PRIMARY KEY";
  return {
      {
          "CREATE TABLE users (name TEXT PRIMARY KEY, scheme TEXT NOT NULL, iterations INTEGER NOT NULL,"
          " salt TEXT NOT NULL, digest TEXT NOT NULL)",
          "CREATE TABLE sessions (user_name TEXT PRIMARY KEY, session_hash TEXT NOT NULL, created BIGINT NOT NULL)",
          "CREATE TABLE reports (" + id +
              ", time BIGINT NOT NULL, remote TEXT NOT NULL, type TEXT NOT NULL, fields TEXT NOT NULL)",
          "CREATE INDEX reports_by_time ON reports (time)",
      },
      {
          "CREATE TABLE report_counts (day BIGINT NOT NULL, remote TEXT NOT NULL, kept BIGINT NOT NULL,"
          " PRIMARY KEY (day, remote))",
          "INSERT INTO report_counts (day, remote, kept)"
          " SELECT time / 86400, remote, count(*) FROM reports WHERE time >= 0 GROUP BY time / 86400, remote",
      },
  };
}

bool read_version(sql_connection& c, int* version, std::string* error) {
  std::vector<sql_row> rows;
  if (!c.run("SELECT version FROM tarsel_schema", {}, &rows)) {
    *error = "cannot read the database's schema version: " + c.error();
    return false;
  }
  *version = rows.empty() ? 0 : std::stoi(rows[0][0]);
  return true;
}

}  // namespace

bool vendor_schema_version_of(sql_connection& c, int* version, std::string* error) {
  std::vector<sql_row> rows;
  const char* probe = c.dialect() == sql_dialect::sqlite
                          ? "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'tarsel_schema'"
                          : "SELECT count(*) FROM pg_catalog.pg_tables WHERE tablename = 'tarsel_schema'"
                            " AND schemaname = current_schema()";
  if (!c.run(probe, {}, &rows) || rows.empty()) {
    *error = "cannot read the database: " + c.error();
    return false;
  }
  if (rows[0][0] == "0") {
    *version = 0;
    return true;
  }
  return read_version(c, version, error);
}

bool migrate_vendor_schema(sql_connection& c, std::string* error) {
  const auto steps = steps_for(c.dialect());
  for (;;) {
    sql_transaction t(c);
    if (!t.begun()) {
      *error = "cannot begin a transaction: " + c.error();
      return false;
    }
    // Instances starting together wait here for one another (SQLite holds
    // the write lock since BEGIN IMMEDIATE).
    if (c.dialect() == sql_dialect::postgresql && !c.run("SELECT pg_advisory_xact_lock(7885731)")) {
      *error = "cannot lock the schema: " + c.error();
      return false;
    }
    if (!c.run("CREATE TABLE IF NOT EXISTS tarsel_schema (version INTEGER NOT NULL)")) {
      *error = "cannot make the schema table: " + c.error();
      return false;
    }
    int version = 0;
    if (!read_version(c, &version, error)) return false;
    if (version > vendor_schema_version) {
      *error = "the database is of schema version " + std::to_string(version) + ", newer than this program's " +
               std::to_string(vendor_schema_version);
      return false;
    }
    if (version == vendor_schema_version) {
      if (t.commit()) return true;
      *error = "cannot commit: " + c.error();
      return false;
    }
    for (const std::string& statement : steps[static_cast<std::size_t>(version)])
      if (!c.run(statement)) {
        *error = "schema step to version " + std::to_string(version + 1) + " failed: " + c.error();
        return false;
      }
    const bool recorded = version == 0 ? c.run("INSERT INTO tarsel_schema (version) VALUES ($1)", {std::int64_t{1}})
                                       : c.run("UPDATE tarsel_schema SET version = $1",
                                               {static_cast<std::int64_t>(version + 1)});
    if (!recorded || !t.commit()) {
      *error = "cannot record schema version " + std::to_string(version + 1) + ": " + c.error();
      return false;
    }
  }
}
