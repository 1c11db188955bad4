#include "tools/import/market_import.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "database/daily_record.h"
#include "database/market_data/data_file_path.h"
#include "database/date_limit_record.h"
#include "database/five_minute_record.h"
#include "database/gb_record.h"
#include "database/market_data/market_file_readers.h"
#include "platform/files.h"
#include "signin/list_record.h"
#include "support/packed_file.h"
#include "support/st_days.h"
#include "tools/import/csv_table.h"
#include "tools/import/import_tables.h"
#include "tools/import/minute_trades.h"
#include "tools/import/staged_tree.h"
#include "tools/market/bar_aggregation.h"
#include "tools/market/quick_pack.h"
#include "tools/market/tick_file_encoder.h"

namespace {

std::uint64_t size_of_file(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<std::uint64_t>(size);
}

template <class R>
std::vector<std::uint8_t> bytes_of(const std::vector<R>& records) {
  std::vector<std::uint8_t> out(records.size() * sizeof(R));
  if (!out.empty()) std::memcpy(out.data(), records.data(), out.size());
  return out;
}

// The records of a file in the tree (none when it is missing or unusable).
template <class R>
std::vector<R> existing(const std::string& path) {
  std::vector<std::uint8_t> content;
  if (!platform::file_exists(path) || !read_packed_file(path, &content)) return {};
  return records_of<R>(content);
}

const char* const list_names[] = {"", "sz.txt", "sh.txt", "zs.txt"};  // by market number

struct importer {
  const import_request& request;
  imported_market data;
  std::map<std::string, int> market_of;         // code -> market
  std::map<std::string, std::string> name_of;   // code -> GBK name, for the lists
  std::map<std::string, std::vector<std::uint8_t>> files;  // relative path -> content
  import_summary summary;
  bool lists_changed = false;
  std::set<code_day> synthesized;  // days whose ticks are made from minute bars

  market_lookup lookup() const {
    std::map<std::int32_t, int> by_number;
    for (const auto& [code, market] : market_of) by_number[code_number(code.c_str())] = market;
    return [by_number](int code) {
      auto it = by_number.find(code);
      return it == by_number.end() ? 0 : it->second;
    };
  }

  std::string relative(data_kind kind, day_date date, const std::string& code, const market_lookup& markets) {
    std::string local, url;
    data_file_path(date.to_stamp(), code.empty() ? nullptr : code.c_str(), kind, markets, &local, &url);
    return url;
  }

  // The markets and names of the tree's lists, then the import's stocks.
  void learn_markets() {
    for (int market = 1; market <= 3; ++market)
      for (const list_record& r : existing<list_record>(request.root + "data/" + list_names[market])) {
        const std::string code(r.code, strnlen(r.code, sizeof r.code));
        market_of[code] = market;
        name_of[code] = std::string(r.name, strnlen(r.name, sizeof r.name));
      }
    for (const auto& [code, s] : data.stocks) {
      market_of[code] = s.market;
      name_of[code] = s.name;
    }
    // Codes of the libraries' files that neither a list of the import nor
    // the tree names: their market from the code, their name the code.
    for (const auto& [code, market] : data.library_markets)
      if (!market_of.count(code)) {
        market_of[code] = market;
        name_of[code] = code;
        lists_changed = true;
      }
  }

  bool check_markets(std::string* error) {
    std::set<std::string> codes;
    for (const auto& [key, v] : data.ticks) codes.insert(key.first);
    for (const auto& [key, v] : data.daily) codes.insert(key.first);
    for (const auto& [key, v] : data.five) codes.insert(key.first);
    for (const auto& [key, v] : data.actions) codes.insert(key.first);
    for (const auto& [key, v] : data.capital) codes.insert(key.first);
    for (const auto& [key, v] : data.minute) codes.insert(key.first);
    for (const std::string& code : codes)
      if (!market_of.count(code)) {
        *error = "the code " + code + " has data but no market: add it to a stocks file (code,market,name)";
        return false;
      }
    summary.codes = static_cast<int>(codes.size());
    return true;
  }

  // Days with bars shorter than the stored ones: five-minute bars from the
  // one-minute ones, a daily bar from the five-minute ones, where the
  // import does not bring them.
  void derive_from_minutes() {
    for (const auto& [key, day] : data.minute) {
      if (data.five.count(key)) continue;
      imported_five_minute five;
      for (int i = 0; i < 240; ++i) {
        if (!day.given[i]) continue;
        bar_record& b = five.bars[i / 5];
        const bar_record& m = day.bars[i];
        if (!five.given[i / 5]) {
          b = m;
          five.given[i / 5] = true;
          continue;
        }
        b.close = m.close;
        b.high = std::max(b.high, m.high);
        b.low = std::min(b.low, m.low);
        b.volume += m.volume;
        b.amount += m.amount;
      }
      data.five[key] = five;
      ++summary.derived_five_from_minutes;
    }
    for (const auto& [key, five] : data.five) {
      if (data.daily.count(key) || data.ticks.count(key)) continue;
      bar_record d{};
      bool have = false;
      for (int i = 0; i < 48; ++i) {
        if (!five.given[i]) continue;
        const bar_record& b = five.bars[i];
        if (!have) {
          d = b;
          have = true;
          continue;
        }
        d.close = b.close;
        d.high = std::max(d.high, b.high);
        d.low = std::min(d.low, b.low);
        d.volume += b.volume;
        d.amount += b.amount;
      }
      if (!have) continue;
      data.daily[key] = d;
      ++summary.derived_daily_from_minutes;
    }
  }

  // The trades of days that have bars and no ticks, in the import or the
  // tree: from the one-minute bars where given, else the five-minute ones,
  // else the daily bar (one bar over the whole day, so that the replay and
  // the charts, which need a tick and a five-minute file for every day with
  // a daily bar, find them). A tree's tick file with a mark beside it was
  // made this way and is made again; one without a mark holds real ticks
  // and is left alone.
  void synthesize_days() {
    const market_lookup markets = lookup();
    std::set<code_day> days;
    for (const auto& [key, five] : data.five) days.insert(key);
    for (const auto& [key, bar] : data.daily) days.insert(key);
    for (const code_day& key : days) {
      if (data.ticks.count(key)) continue;
      const day_date d = day_date::from_key(key.second);
      if (platform::file_exists(request.root + relative(data_kind::fenbi, d, key.first, markets)) &&
          !platform::file_exists(request.root + relative(data_kind::syn, d, key.first, markets)))
        continue;
      std::vector<minute_bar_input> bars;
      auto minutes = data.minute.find(key);
      auto five = data.five.find(key);
      int length = 14400;
      if (minutes != data.minute.end()) {
        length = 60;
        for (int i = 0; i < 240; ++i)
          if (minutes->second.given[i]) bars.push_back(minute_bar_input{i * 60, 60, minutes->second.bars[i]});
      } else if (five != data.five.end()) {
        length = 300;
        for (int i = 0; i < 48; ++i)
          if (five->second.given[i]) bars.push_back(minute_bar_input{i * 300, 300, five->second.bars[i]});
      } else {
        bars.push_back(minute_bar_input{0, 14400, data.daily.at(key)});
        ++summary.synthesized_from_daily;
      }
      if (bars.empty()) continue;
      std::vector<tick_record> ticks;
      std::vector<int> odd;
      synthesize_trades(bars, &ticks, &odd);
      for (int start : odd) {
        // Told by the bar's end, as the libraries label their bars.
        const int end = start + length;
        const int minute = end / 60 + (end <= 7200 ? 9 * 60 + 30 : 13 * 60 - 120);
        char when[32];
        std::snprintf(when, sizeof when, "%04u-%02u-%02u %02d:%02d", unsigned{d.year}, unsigned{d.month},
                      unsigned{d.day}, minute / 60, minute % 60);
        summary.odd_amounts.push_back(key.first + " " + when +
                                      ": the bar's amount lies outside low x volume .. high x volume");
      }
      data.ticks[key] = std::move(ticks);
      synthesized.insert(key);
    }
    summary.synthesized_days = static_cast<int>(synthesized.size());
  }

  void derive_bars() {
    for (const auto& [key, ticks] : data.ticks) {
      const bool index = market_of[key.first] == 3;
      const bool made = synthesized.count(key) != 0;  // counted as synthesized days
      if (!data.daily.count(key)) {
        data.daily[key] = daily_bar_of(ticks, index);
        if (!made) ++summary.derived_daily;
      }
      if (!data.five.count(key)) {
        imported_five_minute day;
        const auto bars = five_minute_bars_of(ticks, index);
        std::copy(bars.begin(), bars.end(), day.bars.begin());
        day.given.fill(true);
        data.five[key] = day;
        if (!made) ++summary.derived_five;
      }
    }
    // A day given in part: missing bars flat at the close before them.
    for (auto& [key, day] : data.five) {
      bool have = false;
      price3 last{};
      for (int i = 0; i < 48; ++i) {
        if (day.given[i]) {
          last = day.bars[i].close;
          have = true;
        } else if (have) {
          day.bars[i] = bar_record{last, last, last, last, 0, 0};
        }
      }
    }
  }

  void build_files() {
    const market_lookup markets = lookup();
    // Ticks.
    for (const auto& [key, ticks] : data.ticks) {
      files[relative(data_kind::fenbi, day_date::from_key(key.second), key.first, markets)] = encode_tick_file(ticks);
      if (!synthesized.count(key)) ++summary.tick_days;
    }
    // The marks of the days whose ticks were made here.
    for (const code_day& key : synthesized) {
      const day_date d = day_date::from_key(key.second);
      files[relative(data_kind::syn, d, key.first, markets)] = bytes_of(std::vector<day_date>{d});
    }
    // Daily records by code and year, five-minute records by code and month,
    // merged with the tree's.
    std::map<std::string, std::map<date_key, daily_record>> years;  // relative path -> date -> record
    for (const auto& [key, bar] : data.daily) {
      const day_date d = day_date::from_key(key.second);
      const std::string path = relative(data_kind::day, d, key.first, markets);
      if (!years.count(path))
        for (const daily_record& r : existing<daily_record>(request.root + path)) years[path][r.date.key()] = r;
      years[path][key.second] = daily_record{d, bar};
    }
    for (const auto& [path, records] : years) {
      std::vector<daily_record> list;
      for (const auto& [k, r] : records) list.push_back(r);
      files[path] = bytes_of(list);
    }
    std::map<std::string, std::map<date_key, five_minute_record>> months;
    for (const auto& [key, day] : data.five) {
      const day_date d = day_date::from_key(key.second);
      const std::string path = relative(data_kind::m5, d, key.first, markets);
      if (!months.count(path))
        for (const five_minute_record& r : existing<five_minute_record>(request.root + path))
          months[path][r.date.key()] = r;
      five_minute_record r{};
      r.date = d;
      std::copy(day.bars.begin(), day.bars.end(), r.bars);
      months[path][key.second] = r;
    }
    for (const auto& [path, records] : months) {
      std::vector<five_minute_record> list;
      for (const auto& [k, r] : records) list.push_back(r);
      files[path] = bytes_of(list);
    }
    // Corporate actions: a code's dates in the import replace the tree's.
    std::map<std::string, std::map<date_key, std::vector<ex_record>>> actions;  // code -> date -> records
    for (const auto& [key, records] : data.actions) {
      if (!actions.count(key.first))
        for (const ex_record& r : existing<ex_record>(request.root + relative(data_kind::ex, {}, key.first, markets)))
          actions[key.first][r.date.date_key()].push_back(r);
      actions[key.first][key.second] = records;
    }
    for (const auto& [code, by_date] : actions) {
      std::vector<ex_record> list;
      for (const auto& [k, records] : by_date) list.insert(list.end(), records.begin(), records.end());
      files[relative(data_kind::ex, {}, code, markets)] = bytes_of(list);
    }
    // Share capital, newest first.
    std::map<std::string, std::map<date_key, std::int32_t>> capital;
    for (const auto& [key, shares] : data.capital) {
      if (!capital.count(key.first))
        for (const gb_record& r : existing<gb_record>(request.root + relative(data_kind::gb, {}, key.first, markets)))
          capital[key.first][r.date.date_key()] = r.float_shares;
      capital[key.first][key.second] = shares;
    }
    for (const auto& [code, by_date] : capital) {
      std::vector<gb_record> list;
      for (auto it = by_date.rbegin(); it != by_date.rend(); ++it)
        list.push_back(gb_record{date_stamp::from_date_key(it->first), {}, it->second});
      files[relative(data_kind::gb, {}, code, markets)] = bytes_of(list);
    }
    // Calendar.
    std::set<date_key> calendar;
    for (const day_date& d : existing<day_date>(request.root + "data/tl.db")) calendar.insert(d.key());
    for (const day_date& d : data.calendar) calendar.insert(d.key());
    for (const auto& [key, bar] : data.daily) calendar.insert(key.second);
    if (!data.calendar.empty() || !data.daily.empty()) {
      std::vector<day_date> list;
      for (date_key k : calendar) list.push_back(day_date::from_key(k));
      files["data/tl.db"] = bytes_of(list);
    }
    // Listing dates.
    std::map<std::int32_t, day_date> limits;
    for (const date_limit_record& r : existing<date_limit_record>(request.root + "data/date_limit.db"))
      limits[r.code] = r.first_date;
    std::map<std::string, day_date> first_data;
    for (const auto& [key, bar] : data.daily)
      if (!first_data.count(key.first)) first_data[key.first] = day_date::from_key(key.second);
    bool limits_changed = false;
    for (const auto& [code, d] : first_data) {
      auto s = data.stocks.find(code);
      if (s != data.stocks.end() && s->second.has_listing) continue;
      auto old = limits.find(code_number(code.c_str()));
      if (old == limits.end() || d < old->second) {
        limits[code_number(code.c_str())] = d;
        limits_changed = true;
      }
    }
    for (const auto& [code, s] : data.stocks)
      if (s.has_listing) {
        limits[code_number(code.c_str())] = s.listing;
        limits_changed = true;
      }
    if (limits_changed) {
      std::vector<date_limit_record> list;
      for (const auto& [code, d] : limits) list.push_back(date_limit_record{code, d});
      files["data/date_limit.db"] = bytes_of(list);
    }
    // The ST days the daily files told, laid over the tree's.
    if (!data.st_days.empty()) {
      std::map<std::int32_t, std::map<std::uint32_t, bool>> imported;
      for (const auto& [code, days] : data.st_days) imported[code_number(code.c_str())].insert(days.begin(), days.end());
      files[st_days_relative_path] =
          bytes_of(merge_st_runs(existing<st_day_run>(request.root + st_days_relative_path), imported));
    }
    // Lists, when the import names stocks.
    if (!data.stocks.empty() || lists_changed) {
      for (int market = 1; market <= 3; ++market) {
        std::vector<list_record> list;
        for (const auto& [code, m] : market_of) {
          if (m != market) continue;
          list_record r{};
          std::memcpy(r.code, code.data(), std::min(code.size(), sizeof r.code));
          const std::string& name = name_of[code];
          std::memcpy(r.name, name.data(), std::min(name.size(), sizeof r.name - 1));
          list.push_back(r);
        }
        std::sort(list.begin(), list.end(), [](const list_record& a, const list_record& b) {
          return code_number(std::string(a.code, strnlen(a.code, 10)).c_str()) <
                 code_number(std::string(b.code, strnlen(b.code, 10)).c_str());
        });
        files[std::string("data/") + list_names[market]] = bytes_of(list);
        files[list_names[market]] = bytes_of(list);
      }
    }
  }
};

}  // namespace

bool import_market(const import_request& request, import_summary* summary, std::string* error) {
  if (request.root.empty() || request.root.back() != '/') {
    *error = "the tree's root must end with '/'";
    return false;
  }
  importer imp{request, {}, {}, {}, {}, {}, false, {}};
  import_progress progress;
  progress.files_total = static_cast<int>(request.csv_paths.size());
  for (const std::string& path : request.csv_paths) progress.bytes_total += size_of_file(path);
  for (const std::string& path : request.csv_paths) {
    csv_table table;
    if (!read_csv_table(path, &table, error) || !add_csv_table(table, &imp.data, error)) return false;
    ++progress.files_done;
    progress.rows += static_cast<std::int64_t>(table.rows.size());
    progress.bytes_done += size_of_file(path);
    if (request.progress) request.progress(progress);
  }
  imp.learn_markets();
  if (!imp.check_markets(error)) return false;
  imp.derive_from_minutes();
  imp.synthesize_days();
  imp.derive_bars();
  imp.build_files();
  imp.summary.daily_days = static_cast<int>(imp.data.daily.size());
  imp.summary.five_days = static_cast<int>(imp.data.five.size());
  imp.summary.minute_days = static_cast<int>(imp.data.minute.size());
  imp.summary.suspended_rows = imp.data.suspended_rows;
  imp.summary.refused = imp.data.refused;
  imp.summary.adjusted_input = imp.data.adjusted_input;
  if (request.dry_run) {
    imp.summary.files = static_cast<int>(imp.files.size());
    *summary = imp.summary;
    return true;
  }
  if (!platform::create_directories(request.root)) {
    *error = "cannot create " + request.root;
    return false;
  }

  staged_tree tree(request.root);
  if (!tree.ok()) {
    *error = "cannot make a staging directory in " + request.root;
    return false;
  }
  for (const auto& [path, content] : imp.files) {
    std::vector<std::uint8_t> packed;
    if (!quick_pack(content, request.packed_time, &packed) || !tree.stage(path, packed)) {
      *error = "cannot stage " + path;
      return false;
    }
  }
  if (!tree.commit(error)) return false;
  imp.summary.files = static_cast<int>(imp.files.size());
  *summary = imp.summary;
  return true;
}
