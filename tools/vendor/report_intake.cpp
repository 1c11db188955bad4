#include "tools/vendor/report_intake.h"

#include "tools/vendor/report_log.h"

namespace {

constexpr std::int64_t seconds_per_day = 86400;

std::int64_t day_of(std::int64_t time) {
  return time >= 0 ? time / seconds_per_day : -((-time + seconds_per_day - 1) / seconds_per_day);
}

}  // namespace

bool report_intake::enter_day(std::int64_t now) {
  const std::int64_t day = day_of(now);
  const std::int64_t oldest_kept = now - static_cast<std::int64_t>(bounds_.retention_days) * seconds_per_day;
  // The day is entered either way, so that a store that fails is not
  // read again for every report; its pruning is tried again the next day.
  day_ = day;
  const bool pruned = store_.remove_before(oldest_kept);
  if (store_.counts_bounds()) return pruned;
  std::map<std::string, std::size_t> counts;
  const bool counted = store_.count_since(day * seconds_per_day, &counts);
  today_ = std::move(counts);
  return pruned && counted;
}

bool report_intake::open(std::int64_t now) {
  std::lock_guard<std::mutex> hold(lock_);
  return enter_day(now);
}

report_outcome report_intake::take(const std::string& remote, const std::multimap<std::string, std::string>& params,
                                   std::int64_t now) {
  stored_report report;
  report.time = now;
  report.remote = remote;
  report.fields = report_fields(params);
  std::unique_lock<std::mutex> hold(lock_);
  // A new day prunes and counts afresh (from nothing when the store cannot
  // be read).
  if (day_of(now) != day_) enter_day(now);
  if (store_.counts_bounds()) {
    hold.unlock();  // a shared store takes concurrent callers and counts for itself
    return store_.add_within_bound(report, bounds_.per_address_per_day);
  }
  std::size_t& count = today_[remote];
  if (count >= bounds_.per_address_per_day) return report_outcome::over_bound;
  if (!store_.add(report)) return report_outcome::failed;
  ++count;
  return report_outcome::kept;
}
