// Where the vendor server keeps its usage reports, behind a small interface
// so that the keeping can change (a file of JSON lines now, a database
// later) while the bounds on what is kept (report_intake.h) stay the same.
//
// Not thread-safe: the one user (report_intake) serializes every call.
// Nothing is thrown; failures are plain results.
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
};
