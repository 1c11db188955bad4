/*
 * Answers the daily bar of one date from per-year record files by one of two paths, chosen by
 * whether the caller passes a stock cache. With one, the year's records stay in that cache and are
 * scanned from the front; without one, a single file is held in the shared cache and searched from
 * an estimated position. Both paths refuse a file as a whole when one of its records fails the
 * market range check, and both need records in ascending date order.
 */
#include "database/market_data/daily_bar_lookup.h"

#include <string>
#include <vector>

#include "database/market_data/data_file_path.h"
#include "database/market_data/market_ranges.h"
#include "database/market_data/market_file_readers.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "support/packed_file.h"

namespace {

void report_load_failure(const std::string& relative_url) {
  const std::string text = "加载数据信息 " + relative_url + " 失败!";
  platform::show_message(database_caption, text.c_str(), platform::MB_OK);
}

// An access without a fetch function counts as a failed fetch.
bool fetch(const market_data_access& access, const std::string& local, const std::string& url) {
  return access.fetch && access.fetch(local, url);
}

// False also when a record lies outside what the market can hold: such a
// file is damaged and counts as unreadable.
bool read_daily_records(const std::string& path, std::vector<daily_record>* out) {
  std::vector<std::uint8_t> content;
  if (!read_packed_file(path, &content)) return false;
  // Records are checked in a local vector, so *out keeps its content when the file is refused.
  std::vector<daily_record> records = records_of<daily_record>(content);
  for (const daily_record& r : records)
    if (!bar_within_market(r.bar)) return false;
  *out = std::move(records);
  return true;
}

bool lookup_in_stock(const market_data_access& access, date_stamp date, const char* code, bar_record* bar,
                     stock_daily_cache* stock) {
  const daily_year* year = nullptr;
  for (const daily_year& y : stock->years)
    if (y.year == date.year()) year = &y;
  if (!year) {
    std::string local, url;
    data_file_path(date, code, data_kind::day, access.market, &local, &url);
    const std::uint64_t now = platform::tick_count_ms();
    if (stock->failed.recent(local, now)) return false;  // shown already
    if (!fetch(access, local, url)) {
      stock->failed.note(local, now);
      report_load_failure(url);
      return false;
    }
    // The fetch worked, so the old failure is dropped; a damaged file is noted again just below.
    stock->failed.forget(local);
    daily_year loaded;
    loaded.year = date.year();
    if (!read_daily_records(local, &loaded.records)) {
      stock->failed.note(local, now);  // damaged: not read again within the interval
      return false;
    }
    stock->years.push_back(std::move(loaded));
    // Taken after push_back, which may move the elements and leave earlier pointers into years
    // dangling.
    year = &stock->years.back();
  }
  const date_key key = date.date_key();
  for (const daily_record& r : year->records) {
    if (r.date.key() == key) {
      if (bar) *bar = r.bar;
      return true;
    }
    // Ascending order means no later record can match, as on a holiday between two trading days.
    if (r.date.key() > key) return false;
  }
  return false;
}

}  // namespace

bool find_daily_record(const std::vector<daily_record>& records, date_stamp date, int* position) {
  const int n = static_cast<int>(records.size());
  const date_key key = date.date_key();
  // About five trading days a week from the start of the year.
  int i = ((int(date.month()) - 1) * 30 + int(date.day())) / 7 * 5;
  if (i < 0) i = 0;  // month 0 names no real date
  // The division truncates first: 10 March gives (60 + 10) / 7 * 5 = 50, and with 20 records the
  // start becomes 19. Empty records would give -1, an invalid subscript, so callers must rule them
  // out.
  if (i >= n) i = n - 1;
  if (records[i].date.key() > key) {
    int j = i - 1;
    while (j >= 0 && records[j].date.key() > key) --j;
    if (j >= 0 && records[j].date.key() == key) {
      *position = j;
      return true;
    }
    *position = j + 1;  // 0 when the walk ran past the first record
    return false;
  }
  // When the estimate hits the date itself, the loop takes no step.
  int j = i;
  while (j < n && records[j].date.key() < key) ++j;
  if (j < n && records[j].date.key() == key) {
    *position = j;
    return true;
  }
  *position = j < n ? j : -1;
  return false;
}

bool read_daily_bar(const market_data_access& access, date_stamp date, const char* code, bar_record* bar,
                    stock_daily_cache* stock, int* index, bool check_only, shared_daily_cache& shared) {
  if (!valid_code_text(code)) return false;
  if (stock) return lookup_in_stock(access, date, code, bar, stock);

  std::string local, url;
  data_file_path(date, code, data_kind::day, access.market, &local, &url);
  fetch(access, local, url);  // a failure shows in the read below

  std::lock_guard<std::mutex> guard(shared.daily_file_lock);
  if (check_only) return false;
  if (!shared.loaded || shared.path != local) {
    // Emptied before reading, so a failed read leaves no records of another file behind and the
    // next call tries again.
    shared.loaded = false;
    shared.path.clear();
    shared.records.clear();
    if (read_daily_records(local, &shared.records)) {
      shared.loaded = true;
      shared.path = local;
    }
  }
  if (shared.records.empty()) return false;
  int position = 0;
  const bool found = find_daily_record(shared.records, date, &position);
  // The position can be -1 only when nothing was found, so found guards the subscript.
  if (found && bar) *bar = shared.records[std::size_t(position)].bar;
  if (index) *index = position;
  return found;
}
