// Where the vendor server keeps its usage reports, behind a small interface
// so that the keeping can change (a file of JSON lines now, a database
// later) while the bounds on what is kept (report_intake.h) stay the same.
//
// A store that several server instances share (the database) counts the
// bound per sender and day itself (counts_bounds, add_within_bound), so
// that the bound holds for all of them together; a store of one instance
// (the file) leaves the counting to report_intake.
//
// report_intake serializes its calls to a store of one instance; a shared
// store is called from several threads at once and by other processes. Nothing is thrown; failures are plain
// results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

struct stored_report {
  std::int64_t time = 0;  // when it arrived, seconds since 1970-01-01 UTC
  std::string remote;     // the sender's address
  std::multimap<std::string, std::string> fields;  // the report's own fields (report_fields), GBK
};

enum class report_outcome { kept, over_bound, failed };

class report_store {
 public:
  virtual ~report_store() = default;

  // Keeps `report`. False when it cannot be stored.
  virtual bool add(const stored_report& report) = 0;
  // Fills `counts` with the number of reports kept per sender address that
  // arrived at `since` or later. False when the store cannot be read.
  virtual bool count_since(std::int64_t since, std::map<std::string, std::size_t>* counts) = 0;
  // Removes every report that arrived before `before`. False when the store
  // cannot be changed (it is then left as it was).
  virtual bool remove_before(std::int64_t before) = 0;

  // Whether the store counts the bound per sender and day itself.
  virtual bool counts_bounds() const { return false; }
  // With counts_bounds(): keeps `report` unless its sender already has
  // `per_day` reports kept on the report's UTC day, counted by everyone
  // who shares the store; the count and the report change together.
  virtual report_outcome add_within_bound(const stored_report& report, std::size_t per_day) {
    (void)report;
    (void)per_day;
    return report_outcome::failed;
  }
};
