#include "tools/vendor/sqlite_connection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sqlite3.h>

std::unique_ptr<sqlite_connection> sqlite_connection::open(const std::string& path, int wait_ms, bool create,
                                                           std::string* error) {
  // Made here with 0600 rather than by SQLite, which would follow the umask.
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) {
    *error = "cannot open database file " + path + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  ::close(fd);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    *error = "cannot open database file " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, wait_ms);
  std::unique_ptr<sqlite_connection> c(new sqlite_connection(db, path));
  c->device_ = static_cast<unsigned long>(info.st_dev);
  c->inode_ = static_cast<unsigned long>(info.st_ino);
  std::vector<sql_row> mode;
  if (!c->run("PRAGMA journal_mode=WAL", {}, &mode) || mode.empty() || mode[0].empty() ||
      !c->run("PRAGMA foreign_keys=ON")) {
    *error = "cannot use database file " + path + ": " + c->error();
    return nullptr;
  }
  return c;
}

sqlite_connection::~sqlite_connection() {
  for (auto& [text, statement] : prepared_) sqlite3_finalize(statement);
  sqlite3_close(db_);
}

bool sqlite_connection::still_the_file() {
  struct stat info {};
  if (!lost_ && (stat(path_.c_str(), &info) != 0 || static_cast<unsigned long>(info.st_dev) != device_ ||
                 static_cast<unsigned long>(info.st_ino) != inode_))
    lost_ = true;
  return !lost_;
}

bool sqlite_connection::run(const std::string& sql, const std::vector<sql_value>& params,
                            std::vector<sql_row>* rows) {
  if (!still_the_file()) {
    error_ = "the database file " + path_ + " was moved, removed or replaced";
    return false;
  }
  sqlite3_stmt*& statement = prepared_[sql];
  if (statement == nullptr &&
      sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
    error_ = sqlite3_errmsg(db_);
    prepared_.erase(sql);
    return false;
  }
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  // Parameters are named "$N": bound by that number whatever their order.
  const int count = sqlite3_bind_parameter_count(statement);
  for (int i = 1; i <= count; ++i) {
    const char* name = sqlite3_bind_parameter_name(statement, i);
    const long number = name != nullptr && name[0] == '$' ? std::strtol(name + 1, nullptr, 10) : 0;
    if (number < 1 || static_cast<std::size_t>(number) > params.size()) {
      error_ = "statement parameter " + std::string(name ? name : "?") + " has no value";
      return false;
    }
    const sql_value& v = params[static_cast<std::size_t>(number - 1)];
    const int bound = v.is_integer ? sqlite3_bind_int64(statement, i, v.integer)
                                   : sqlite3_bind_text(statement, i, v.text.data(), static_cast<int>(v.text.size()),
                                                       SQLITE_TRANSIENT);
    if (bound != SQLITE_OK) {
      error_ = sqlite3_errmsg(db_);
      return false;
    }
  }
  if (rows) rows->clear();
  for (;;) {
    const int step = sqlite3_step(statement);
    if (step == SQLITE_DONE) break;
    if (step != SQLITE_ROW) {
      error_ = sqlite3_errmsg(db_);
      sqlite3_reset(statement);
      return false;
    }
    if (rows == nullptr) continue;
    sql_row row;
    const int columns = sqlite3_column_count(statement);
    for (int c = 0; c < columns; ++c) {
      const unsigned char* text = sqlite3_column_text(statement, c);
      row.emplace_back(text ? reinterpret_cast<const char*>(text) : "",
                       static_cast<std::size_t>(sqlite3_column_bytes(statement, c)));
    }
    rows->push_back(std::move(row));
  }
  sqlite3_reset(statement);
  return true;
}
