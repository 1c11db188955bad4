#include "tools/vendor/sql_report_store.h"

#include <charconv>

namespace {

constexpr std::int64_t seconds_per_day = 86400;

std::int64_t day_of(std::int64_t time) {
  return time >= 0 ? time / seconds_per_day : -((-time + seconds_per_day - 1) / seconds_per_day);
}

report_row row_of(const stored_report& report) {
  const auto fields = report_fields(report.fields);
  return {report.time, report.remote, report_type_utf8(fields), report_fields_json(fields)};
}

bool insert_row(sql_connection& c, const report_row& r) {
  return c.run("INSERT INTO reports (time, remote, type, fields) VALUES ($1, $2, $3, $4)",
               {r.time, r.remote, r.type, r.fields_json});
}

bool count_row(sql_connection& c, const report_row& r) {
  return c.run(
      "INSERT INTO report_counts (day, remote, kept) VALUES ($1, $2, 1)"
      " ON CONFLICT (day, remote) DO UPDATE SET kept = report_counts.kept + 1",
      {day_of(r.time), r.remote});
}

}  // namespace

bool sql_report_store::add_rows(const std::vector<report_row>& rows, std::string* error) {
  sql_pool::lease c = pool_.take(error);
  if (!c) return false;
  sql_transaction t(*c);
  bool ok = t.begun();
  for (std::size_t i = 0; ok && i < rows.size(); ++i) ok = insert_row(*c, rows[i]) && count_row(*c, rows[i]);
  if (ok && t.commit()) return true;
  *error = "cannot store reports: " + c->error();
  return false;
}

bool sql_report_store::add(const stored_report& report) {
  std::string error;
  return add_rows({row_of(report)}, &error);
}

report_outcome sql_report_store::add_within_bound(const stored_report& report, std::size_t per_day) {
  if (per_day == 0) return report_outcome::over_bound;
  const report_row row = row_of(report);
  std::string error;
  sql_pool::lease c = pool_.take(&error);
  if (!c) return report_outcome::failed;
  sql_transaction t(*c);
  // The count's row is locked by the first writer (PostgreSQL) or the
  // whole file is (SQLite), so two instances never both take the last place.
  std::vector<sql_row> counted;
  if (!t.begun() ||
      !c->run("INSERT INTO report_counts (day, remote, kept) VALUES ($1, $2, 1)"
              " ON CONFLICT (day, remote) DO UPDATE SET kept = report_counts.kept + 1"
              " WHERE report_counts.kept < $3 RETURNING kept",
              {day_of(row.time), row.remote, static_cast<std::int64_t>(per_day)}, &counted))
    return report_outcome::failed;
  if (counted.empty()) return t.commit() ? report_outcome::over_bound : report_outcome::failed;
  if (!insert_row(*c, row) || !t.commit()) return report_outcome::failed;
  return report_outcome::kept;
}

bool sql_report_store::count_since(std::int64_t since, std::map<std::string, std::size_t>* counts) {
  std::string error;
  sql_pool::lease c = pool_.take(&error);
  std::vector<sql_row> rows;
  if (!c || !c->run("SELECT remote, count(*) FROM reports WHERE time >= $1 GROUP BY remote", {since}, &rows))
    return false;
  counts->clear();
  for (const sql_row& r : rows) {
    std::size_t n = 0;
    std::from_chars(r[1].data(), r[1].data() + r[1].size(), n);
    (*counts)[r[0]] = n;
  }
  return true;
}

bool sql_report_store::remove_before(std::int64_t before) {
  std::string error;
  sql_pool::lease c = pool_.take(&error);
  if (!c) return false;
  sql_transaction t(*c);
  // The counts of whole days before `before` bound nothing any more.
  return t.begun() && c->run("DELETE FROM reports WHERE time < $1", {before}) &&
         c->run("DELETE FROM report_counts WHERE day < $1", {day_of(before)}) && t.commit();
}
