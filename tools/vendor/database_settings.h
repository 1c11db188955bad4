// Where the vendor's database is (vendor_database.h), as the settings name
// it: [database] url= and file= of vendor.cfg.
#pragma once

#include <string>

struct database_settings {
  std::string url;                 // postgresql://... ; empty: the SQLite file
  std::string file = "vendor.db";  // the SQLite file
  int wait_ms = 5000;              // longest wait for a connection or a lock; not read from the file
};

// Whether `url` is a PostgreSQL connection URI ("postgresql://" or
// "postgres://").
inline bool is_postgres_url(const std::string& url) {
  return url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
}
