// The bounds on the usage reports the vendor server keeps, whatever keeps
// them (report_store.h). Anyone may send a report under any user name, so
// what one sender can make the server keep is bounded:
//   - each report is kept with its time and its sender's address, at most
//     `per_address_per_day` of them per address and UTC day; a report over
//     the bound is dropped, and its sender is answered as for a kept one,
//     so that a client behaves alike either way;
//   - reports older than `retention_days` days are removed: when the
//     intake opens and then with the first report of each new UTC day.
// A store shared by several instances counts the bound itself, so that it
// holds for all of them together (report_store.h); the intake then keeps
// no count of its own.
//
// Thread-safe: every call is serialized under the intake's lock, which is
// also the only way to a store of one instance; a shared store is called
// outside the lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "tools/vendor/report_store.h"

struct report_bounds {
  std::size_t per_address_per_day = 200;
  int retention_days = 90;
};

class report_intake {
 public:
  // `store` outlives the intake.
  report_intake(report_store& store, report_bounds bounds) : store_(store), bounds_(bounds) {}

  // Removes what is past the retention and counts the reports of the day of
  // `now` (seconds since 1970, UTC) per address. False when the store
  // cannot be read or changed (the intake then counts from nothing and
  // prunes again the next day).
  bool open(std::int64_t now);

  // Keeps a report of `params` (only the fields a report has) from
  // `remote`, arriving at `now`, within the bounds.
  report_outcome take(const std::string& remote, const std::multimap<std::string, std::string>& params,
                      std::int64_t now);

  const report_bounds& bounds() const { return bounds_; }

 private:
  // With lock_ held: moves to the day of `now`, pruning and counting anew;
  // false when the store failed.
  bool enter_day(std::int64_t now);

  std::mutex lock_;
  report_store& store_;
  report_bounds bounds_;
  std::int64_t day_ = -1;  // the UTC day counted, days since 1970; -1: none yet
  std::map<std::string, std::size_t> today_;  // reports kept today per address
};
