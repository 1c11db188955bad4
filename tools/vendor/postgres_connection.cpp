#include "tools/vendor/postgres_connection.h"

#include <algorithm>

#include <libpq-fe.h>

namespace {

void ignore_notice(void*, const char*) {}  // "already exists, skipping" and the like

std::string trimmed(const char* text) {
  std::string t = text ? text : "";
  while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
  return t;
}

}  // namespace

std::unique_ptr<postgres_connection> postgres_connection::open(const std::string& url, int wait_ms,
                                                               std::string* error) {
  if (!is_postgres_url(url)) {
    *error = "not a postgresql:// address";
    return nullptr;
  }
  // The URI comes last, so that what it says wins over these defaults.
  const std::string timeout = std::to_string(std::max(2, (wait_ms + 999) / 1000));
  const char* const keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
  const char* const values[] = {timeout.c_str(), "tarsel_vendor", url.c_str(), nullptr};
  PGconn* c = PQconnectdbParams(keys, values, 1);
  if (c == nullptr || PQstatus(c) != CONNECTION_OK) {
    // libpq's message names the host and the cause, never the password.
    *error = "cannot connect to the PostgreSQL database: " + (c ? trimmed(PQerrorMessage(c)) : "out of memory");
    PQfinish(c);
    return nullptr;
  }
  PQsetNoticeProcessor(c, ignore_notice, nullptr);
  std::unique_ptr<postgres_connection> connection(new postgres_connection(c));
  // Names and report texts are UTF-8 whatever the server's default.
  if (PQsetClientEncoding(c, "UTF8") != 0) {
    *error = "the PostgreSQL database does not take UTF-8";
    return nullptr;
  }
  return connection;
}

postgres_connection::~postgres_connection() { PQfinish(conn_); }

bool postgres_connection::healthy() const { return PQstatus(conn_) == CONNECTION_OK; }

bool postgres_connection::run(const std::string& sql, const std::vector<sql_value>& params,
                              std::vector<sql_row>* rows) {
  std::vector<std::string> texts;
  texts.reserve(params.size());
  for (const sql_value& v : params) texts.push_back(v.is_integer ? std::to_string(v.integer) : v.text);
  std::vector<const char*> values;
  std::vector<int> lengths;
  for (const std::string& t : texts) {
    values.push_back(t.c_str());
    lengths.push_back(static_cast<int>(t.size()));
  }
  PGresult* result = PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                                  lengths.data(), nullptr, 0);
  const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    error_ = trimmed(result ? PQresultErrorMessage(result) : PQerrorMessage(conn_));
    if (error_.empty()) error_ = trimmed(PQerrorMessage(conn_));
    PQclear(result);
    return false;
  }
  if (rows) {
    rows->clear();
    const int n = PQntuples(result);
    const int columns = PQnfields(result);
    for (int r = 0; r < n; ++r) {
      sql_row row;
      for (int c = 0; c < columns; ++c)
        row.emplace_back(PQgetvalue(result, r, c), static_cast<std::size_t>(PQgetlength(result, r, c)));
      rows->push_back(std::move(row));
    }
  }
  PQclear(result);
  return true;
}
