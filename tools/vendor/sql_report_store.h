// The usage reports in the vendor's database (report_store.h; tables
// reports and report_counts of vendor_schema.h), shared by every instance:
// the bound per sender and UTC day is counted in report_counts, and a
// report is kept in the same transaction as its count, so the bound holds
// across instances and a report is kept once or not at all.
//
// Thread-safe: each call borrows its own connection from the pool.
#pragma once

#include <vector>

#include "tools/vendor/report_log.h"
#include "tools/vendor/report_store.h"
#include "tools/vendor/sql_pool.h"

class sql_report_store : public report_store {
 public:
  explicit sql_report_store(sql_pool& pool) : pool_(pool) {}  // `pool` outlives the store

  bool add(const stored_report& report) override;
  bool count_since(std::int64_t since, std::map<std::string, std::size_t>* counts) override;
  bool remove_before(std::int64_t before) override;
  bool counts_bounds() const override { return true; }
  report_outcome add_within_bound(const stored_report& report, std::size_t per_day) override;

  // Keeps `rows` (counted, never bounded: reports kept before), all or none.
  bool add_rows(const std::vector<report_row>& rows, std::string* error);

 private:
  sql_pool& pool_;
};
