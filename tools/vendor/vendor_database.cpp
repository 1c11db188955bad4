#include "tools/vendor/vendor_database.h"

#include "tools/vendor/postgres_connection.h"
#include "tools/vendor/sqlite_connection.h"
#include "tools/vendor/vendor_schema.h"

std::unique_ptr<vendor_database> vendor_database::open(const database_settings& settings, std::size_t connections,
                                                       std::string* error) {
  sql_pool::opener opener;
  std::string description;
  if (!settings.url.empty()) {
    if (!is_postgres_url(settings.url)) {
      *error = "[database] url must be a postgresql:// address";
      return nullptr;
    }
    opener = [url = settings.url, wait = settings.wait_ms](std::string* e) -> std::unique_ptr<sql_connection> {
      return postgres_connection::open(url, wait, e);
    };
    description = "PostgreSQL";
  } else {
    // The file is made once, here; the pool's connections only open it, so
    // a file taken away while the server runs is missed, not made anew.
    if (!sqlite_connection::open(settings.file, settings.wait_ms, true, error)) return nullptr;
    opener = [file = settings.file, wait = settings.wait_ms](std::string* e) -> std::unique_ptr<sql_connection> {
      return sqlite_connection::open(file, wait, false, e);
    };
    description = "SQLite " + settings.file;
  }
  std::unique_ptr<vendor_database> db(new vendor_database(std::move(opener), connections, std::move(description)));
  sql_pool::lease c = db->pool_.take(error);
  if (!c) return nullptr;
  if (!migrate_vendor_schema(*c, error)) return nullptr;
  return db;
}
