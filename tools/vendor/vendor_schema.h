// The tables of the vendor's database and their versions. The version the
// database holds is the one row of table tarsel_schema; at start every step
// from it to vendor_schema_version runs, each in one transaction with the
// version, so a database is always at one whole version. Instances starting
// together take turns (PostgreSQL: an advisory lock; SQLite: the write
// lock), so a step runs once.
//
// Version 1:
//   users(name TEXT PRIMARY KEY, scheme TEXT, iterations INTEGER, salt TEXT,
//         digest TEXT)                 salt and digest in hex (users_file.h)
//   sessions(user_name TEXT PRIMARY KEY, session_hash TEXT, created BIGINT)
//                                      SHA-256 hex of the session text
//   reports(id, time BIGINT, remote TEXT, type TEXT, fields TEXT)
//                                      fields: a JSON object (report_log.h)
// Version 2:
//   report_counts(day BIGINT, remote TEXT, kept BIGINT, PRIMARY KEY(day, remote))
//                                      reports kept per UTC day (days since
//                                      1970) and sender, the shared count
//                                      of the per-address bound; filled from
//                                      the reports already kept
//
// Names and texts are UTF-8 (user names converted from the clients' GBK).
#pragma once

#include <string>

#include "tools/vendor/sql_connection.h"

inline constexpr int vendor_schema_version = 2;

// Brings the database to vendor_schema_version. False, with a reason, when
// a step fails (the database stays at the last whole version) or when the
// database is of a newer version than this program knows.
bool migrate_vendor_schema(sql_connection& c, std::string* error);

// The version the database holds; 0 for one without the tables. False when
// it cannot be read.
bool vendor_schema_version_of(sql_connection& c, int* version, std::string* error);
