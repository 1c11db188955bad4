#include "database/account/account_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "database/account/account_files.h"
#include "database/account/account_ranges.h"
#include "database/account/apply_fill.h"
#include "database/account_moment.h"
#include "database/fund_point.h"
#include "database/period_mark.h"
#include "database/trading_seconds.h"
#include "database/account_settings.h"
#include "database/cost_settings.h"
#include "database/fee_record.h"
#include "database/order_record.h"
#include "database/position_record.h"
#include "platform/durable_file.h"
#include "platform/regular_file.h"
#include "database/trade_record.h"

namespace {

// Account files are small; beyond this a file is not one of ours (the
// reader refuses it too).
constexpr std::size_t max_account_file = 64 << 20;

enum class write_style { replaced, appended };

struct file_kind {
  const char* kind;
  std::size_t record;
  write_style style;
};

constexpr file_kind six_files[] = {
    {"setting", sizeof(account_settings), write_style::replaced},
    {"oders", sizeof(order_record), write_style::replaced},
    {"stock", sizeof(position_record), write_style::replaced},
    {"histrade", sizeof(trade_record), write_style::appended},
    {"todaytrade", sizeof(trade_record), write_style::appended},
    {"moneyqx", sizeof(fund_point), write_style::appended},
};

std::string out_of_range(account_value value, std::int64_t v) {
  return std::string(range_of(value).what) + " " + std::to_string(v) + " 超出范围";
}

// The first value of a record outside its range, as a reason; "" when none.
struct record_checker {
  int calendar_days;

  std::string value(account_value what, std::int64_t v) const {
    return in_account_range(what, v, calendar_days) ? std::string() : out_of_range(what, v);
  }

  std::string settings(const account_settings& s) const {
    std::string r;
    if (!(r = value(account_value::cash, s.cash)).empty()) return r;
    if (!(r = value(account_value::cash, s.available_cash)).empty()) return r;
    if (s.available_cash > s.cash) return "可用资金大于现金";
    if (!(r = value(account_value::rate, s.commission_rate)).empty()) return r;
    if (!(r = value(account_value::rate, s.stamp_tax_rate)).empty()) return r;
    if (!rates_fit_together(s.commission_rate, s.stamp_tax_rate)) return rates_together_reason;
    if (!(r = value(account_value::t_plus_one, s.t_plus_one)).empty()) return r;
    if (!(r = value(account_value::period_days, s.period_days)).empty()) return r;
    if (!(r = value(account_value::day_index, s.period_start_day)).empty()) return r;
    if (!(r = value(account_value::day_index, s.current_day)).empty()) return r;
    return value(account_value::day_index, s.last_closed_day);
  }

  std::string position(const position_record& p) const {
    std::string r;
    if (!(r = value(account_value::stock_code, p.code)).empty()) return r;
    if (!(r = value(account_value::price_cents, p.avg_price.cents)).empty()) return r;
    if (!(r = value(account_value::volume, p.total_volume)).empty()) return r;
    // The stored available volume is recomputed on every read (total less
    // pending sells less, in T+1, today's buys) and written back as it came
    // out, which may be below 0 in a sound account; it never exceeds the total.
    if (p.available_volume > p.total_volume) return "可卖股数大于持有股数";
    return r;
  }

  std::string order(const order_record& o) const {
    std::string r;
    if (!(r = value(account_value::stock_code, o.code)).empty()) return r;
    if (!(r = value(account_value::price_cents, o.limit.cents)).empty()) return r;
    if (!(r = value(account_value::volume, o.volume)).empty()) return r;
    return value(account_value::price_cents, o.fill_price.cents);
  }

  std::string trade(const trade_record& t) const {
    std::string r;
    if (!(r = value(account_value::stock_code, t.code)).empty()) return r;
    if (!(r = value(account_value::price_cents, t.fill_price.cents)).empty()) return r;
    return value(account_value::volume, t.volume);
  }
};

// The reason a file that could not be read whole is damaged.
std::string read_damage(platform::regular_read read) {
  switch (read) {
    case platform::regular_read::not_regular:
      return "不是普通文件";
    case platform::regular_read::too_large:
      return "文件过大";
    default:
      return "不能读取";
  }
}

template <typename T, typename Check>
std::string first_bad(const std::string& bytes, Check check, std::vector<T>* records) {
  records->resize(bytes.size() / sizeof(T));
  if (!records->empty()) std::memcpy(records->data(), bytes.data(), records->size() * sizeof(T));
  for (std::size_t i = 0; i < records->size(); ++i) {
    const std::string reason = check((*records)[i]);
    if (!reason.empty()) return "第 " + std::to_string(i + 1) + " 条记录: " + reason;
  }
  return std::string();
}

}  // namespace

std::string settings_out_of_range(const account_settings& settings, int calendar_days) {
  return record_checker{calendar_days}.settings(settings);
}

namespace {

// The stored account, decoded, for the checks of its files against each
// other. Only files that passed their own check are here.
struct stored_account {
  std::optional<account_settings> settings;
  std::vector<order_record> orders;
  std::vector<position_record> positions;
  std::vector<trade_record> history;
  std::vector<trade_record> today;
  std::size_t fund_points = 0;
  std::optional<account_moment> moment;
  std::optional<period_mark> period;
  cost_settings costs = no_broker_costs;  // the costs file's; off without one
};

template <typename T>
std::vector<T> records_of(const std::string& bytes) {
  std::vector<T> records(bytes.size() / sizeof(T));
  if (!records.empty()) std::memcpy(records.data(), bytes.data(), records.size() * sizeof(T));
  return records;
}

// The calendar index of `date`'s day, -1 when it is no day of `calendar`.
int index_in(const std::vector<day_date>& calendar, const date_stamp& date) {
  const day_date day = day_date::from_stamp(date);
  const auto at = std::lower_bound(calendar.begin(), calendar.end(), day);
  return at != calendar.end() && *at == day ? int(at - calendar.begin()) : -1;
}

std::string money(std::int64_t cents) {
  char text[48];
  const std::int64_t whole = cents / 100;
  const int part = int(cents % 100 < 0 ? -(cents % 100) : cents % 100);
  std::snprintf(text, sizeof text, "%s%lld.%02d", cents < 0 && whole == 0 ? "-" : "", (long long)whole, part);
  return text;
}

std::string code_of(std::int32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "%06d", int(code));
  return text;
}

std::string date_text(const date_stamp& d) {
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", d.year(), d.month(), d.day(), d.hour(), d.minute(),
                d.second());
  return text;
}

// The files against each other: (kind, reason) of the first mismatch, or
// an empty kind. What every change of this program keeps true, so that a
// file cut short, emptied or taken from another moment is caught.
std::pair<const char*, std::string> first_mismatch(const stored_account& a, const std::vector<day_date>& calendar) {
  namespace files = account_files;
  if (!a.settings) return {nullptr, std::string()};
  const account_settings& s = *a.settings;

  // Available cash is the cash less what the pending buys hold back.
  std::int64_t reserved = 0;
  for (const order_record& o : a.orders)
    reserved = saturating_add(reserved, cash_held_by(o, s, a.costs));
  const std::int64_t cash = s.cash;
  const std::int64_t available = s.available_cash;
  if (available != saturating_add(cash, -reserved))
    return {files::settings, "可用资金 " + money(available) + " 不等于现金 " + money(cash) + " 减去挂单买入冻结的 " +
                                 money(reserved)};

  std::map<std::int32_t, std::int64_t> held;
  for (const position_record& p : a.positions) held[+p.code] += p.total_volume;

  // What the pending sells reserve is held.
  std::map<std::int32_t, std::int64_t> selling;
  for (const order_record& o : a.orders)
    if (o.side == ORDER_SIDE_SELL) selling[+o.code] += o.volume;
  for (const auto& [code, volume] : selling)
    if (held[code] < volume)
      return {files::positions, "挂单卖出 " + code_of(code) + " 共 " + std::to_string(volume) + " 股, 持有 " +
                                    std::to_string(held[code]) + " 股"};

  // Each of today's trades is in the history, unless the history of its
  // recording date was deleted (every record of that date goes then).
  std::map<std::string, int> in_history;
  std::set<std::uint32_t> history_dates;
  for (const trade_record& t : a.history) {
    ++in_history[std::string(reinterpret_cast<const char*>(&t), sizeof t)];
    history_dates.insert(+t.trade_date);
  }
  const int current = s.current_day;
  const bool have_day = !calendar.empty() && current >= 0 && current < int(calendar.size());
  const date_stamp replay_day = have_day ? calendar[std::size_t(current)].to_stamp() : date_stamp{};
  for (std::size_t i = 0; i < a.today.size(); ++i) {
    const trade_record& t = a.today[i];
    const std::string which = "当日成交第 " + std::to_string(i + 1) + " 条";
    const date_stamp filled_at = t.filled_at;
    if (have_day && !same_date(filled_at, replay_day))
      return {files::today_trades, which + "的成交时刻 " + date_text(filled_at) + " 不在账户的交易日"};
    const std::string bytes(reinterpret_cast<const char*>(&t), sizeof t);
    auto found = in_history.find(bytes);
    if (found != in_history.end() && found->second > 0) {
      --found->second;
    } else if (history_dates.count(+t.trade_date) != 0) {
      return {files::today_trades, which + "不在成交历史中"};
    }
  }

  // Today's net buys of a code are held.
  std::map<std::int32_t, std::int64_t> bought;
  for (const trade_record& t : a.today)
    bought[+t.code] += t.side == ORDER_SIDE_BUY ? std::int64_t(t.volume) : t.side == ORDER_SIDE_SELL ? -std::int64_t(t.volume) : 0;
  for (const auto& [code, volume] : bought)
    if (volume > held[code])
      return {files::positions, "当日净买入 " + code_of(code) + " 共 " + std::to_string(volume) + " 股, 持有 " +
                                    std::to_string(held[code]) + " 股"};

  // The period began within the history and the fund curve there are.
  if (a.period) {
    const period_mark& p = *a.period;
    const std::uint64_t history = p.history_count, points = p.fund_points;
    const std::uint64_t previous_history = p.previous_history_count, previous_points = p.previous_fund_points;
    if (history > a.history.size() || points > a.fund_points)
      return {files::period, "交易周期起点 (成交第 " + std::to_string(history) + " 条, 资金曲线第 " +
                                 std::to_string(points) + " 点) 超出成交历史 " + std::to_string(a.history.size()) +
                                 " 条、资金曲线 " + std::to_string(a.fund_points) + " 点"};
    if ((previous_history != no_period_mark && previous_history > history) ||
        (previous_points != no_period_mark && previous_points > points))
      return {files::period, "上一交易周期的起点在本周期起点之后"};
  }

  // The moment lies in the period, on a day it has reached, and not before
  // a trade of the day.
  if (a.moment && !calendar.empty()) {
    const date_stamp moment = a.moment->moment;
    const int index = index_in(calendar, moment);
    if (index < 0 || index < s.period_start_day || index > current)
      return {files::moment, "时刻 " + date_text(moment) + " 不在交易周期内"};
    for (const trade_record& t : a.today) {
      date_stamp filled_at = t.filled_at;
      // A day resumes at 14:59:59 at the latest, so that its end still
      // runs: a fill at the close is reached by that moment.
      if (trading_seconds_of(filled_at) >= trading_close_seconds)
        filled_at = with_trading_time(filled_at.date_only(), trading_close_seconds - 1);
      if (moment < filled_at)
        return {files::moment, "时刻 " + date_text(moment) + " 早于当日成交 " + date_text(filled_at)};
    }
  }
  return {nullptr, std::string()};
}

// A moment file of its one record whose day-start index lies in the
// calendar; "" when sound.
std::string moment_damage(const std::string& bytes, int calendar_days, std::optional<account_moment>* out) {
  if (bytes.size() != sizeof(account_moment) && bytes.size() != account_moment_size_v1)
    return "长度 " + std::to_string(bytes.size()) + " 字节不是一条 " + std::to_string(sizeof(account_moment)) +
           " 字节的记录";
  account_moment m{};  // an earlier version's 10 bytes leave the T+1 byte unknown
  std::memcpy(&m, bytes.data(), bytes.size());
  if (m.t_plus_one > moment_t_plus_one_unknown) return "T+1 开关 " + std::to_string(+m.t_plus_one) + " 超出范围";
  const std::int32_t index = m.day_start_index;
  if (index != no_day_start_index && !in_account_range(account_value::day_index, index, calendar_days))
    return out_of_range(account_value::day_index, index);
  const date_stamp moment = m.moment;
  if (moment.month() < 1 || moment.month() > 12 || moment.day() < 1 || moment.day() > 31 || moment.hour() > 23 ||
      moment.minute() > 59 || moment.second() > 59)
    return "时刻 " + date_text(moment) + " 不是有效的时刻";
  *out = m;
  return std::string();
}

}  // namespace

account_check_result check_account_files(const account_store& store, const std::string& user,
                                          const std::vector<day_date>& calendar, const market_lookup& market,
                                          bool cut_torn) {
  account_check_result result;
  const int calendar_days = int(calendar.size());
  const record_checker checker{calendar_days};
  bool settings_missing = false;
  struct torn_file {
    std::string path;
    std::size_t whole;
  };
  std::vector<torn_file> torn;
  stored_account stored;

  for (const file_kind& f : six_files) {
    const std::string path = store.file_path_of(user, f.kind);
    if (path.empty()) return result;  // no valid name: no files to look at
    const std::string name = path.substr(path.rfind('/') + 1);
    auto damage = [&](const std::string& reason) { result.damaged.push_back({name, path, reason}); };

    std::string bytes;
    const platform::regular_read read = platform::read_regular_file(path, max_account_file, &bytes);
    if (read == platform::regular_read::missing) {
      if (std::strcmp(f.kind, "setting") == 0) settings_missing = true;
      continue;
    }
    result.exists = true;
    if (read != platform::regular_read::done) {
      damage(read_damage(read));
      continue;
    }
    const std::size_t size = bytes.size();
    if (f.style == write_style::replaced) {
      const bool whole = std::strcmp(f.kind, "setting") == 0 ? size == f.record : size % f.record == 0;
      if (!whole) {
        damage("长度 " + std::to_string(size) + " 字节不是 " + std::to_string(f.record) + " 字节记录的" +
               (std::strcmp(f.kind, "setting") == 0 ? "一条" : "整数倍"));
        continue;
      }
    } else if (size % f.record != 0) {
      torn.push_back({path, size / f.record * f.record});
      result.torn.push_back(name);
      bytes.resize(size / f.record * f.record);
    }

    std::string reason;
    if (std::strcmp(f.kind, "setting") == 0) {
      std::vector<account_settings> s;
      reason = first_bad<account_settings>(bytes, [&](const account_settings& r) { return checker.settings(r); }, &s);
      if (reason.empty()) stored.settings = s.front();
    } else if (std::strcmp(f.kind, "oders") == 0) {
      reason = first_bad<order_record>(bytes, [&](const order_record& r) { return checker.order(r); }, &stored.orders);
    } else if (std::strcmp(f.kind, "stock") == 0) {
      reason = first_bad<position_record>(bytes, [&](const position_record& r) { return checker.position(r); },
                                          &stored.positions);
      if (reason.empty() && market)
        for (const position_record& r : stored.positions)
          if (market(r.code) == 3) result.index_codes.push_back(r.code);
    } else if (std::strcmp(f.kind, "histrade") == 0) {
      reason = first_bad<trade_record>(bytes, [&](const trade_record& r) { return checker.trade(r); }, &stored.history);
    } else if (std::strcmp(f.kind, "todaytrade") == 0) {
      reason = first_bad<trade_record>(bytes, [&](const trade_record& r) { return checker.trade(r); }, &stored.today);
    } else if (std::strcmp(f.kind, "moneyqx") == 0) {
      stored.fund_points = bytes.size() / sizeof(fund_point);
    }
    if (!reason.empty()) damage(reason);
  }

  if (result.exists && settings_missing) {
    const std::string path = store.file_path_of(user, "setting");
    result.damaged.insert(result.damaged.begin(), {path.substr(path.rfind('/') + 1), std::string(), "缺失"});
  }

  // The moment file makes no account, but a damaged one would resume the
  // day at another moment than the one reached.
  if (result.exists) {
    const std::string path = store.file_path_of(user, account_files::moment);
    std::string bytes;
    const platform::regular_read read = platform::read_regular_file(path, max_account_file, &bytes);
    std::string reason;
    if (read == platform::regular_read::done)
      reason = moment_damage(bytes, calendar_days, &stored.moment);
    else if (read != platform::regular_read::missing)
      reason = read_damage(read);
    if (!reason.empty()) result.damaged.push_back({path.substr(path.rfind('/') + 1), path, reason});
    const std::string period_path = store.file_path_of(user, account_files::period);
    std::string period_bytes;
    const platform::regular_read period_read = platform::read_regular_file(period_path, max_account_file, &period_bytes);
    std::string period_reason;
    if (period_read == platform::regular_read::done) {
      if (period_bytes.size() != sizeof(period_mark)) {
        period_reason = "长度 " + std::to_string(period_bytes.size()) + " 字节不是一条 " +
                        std::to_string(sizeof(period_mark)) + " 字节的记录";
      } else {
        period_mark mark;
        std::memcpy(&mark, period_bytes.data(), sizeof mark);
        stored.period = mark;
      }
    } else if (period_read != platform::regular_read::missing) {
      period_reason = read_damage(period_read);
    }
    if (!period_reason.empty()) result.damaged.push_back({period_path.substr(period_path.rfind('/') + 1), period_path, period_reason});
    // The costs: one sound record, or none (every cost off).
    const std::string costs_path = store.file_path_of(user, account_files::costs);
    std::string costs_bytes;
    const platform::regular_read costs_read = platform::read_regular_file(costs_path, max_account_file, &costs_bytes);
    std::string costs_reason;
    if (costs_read == platform::regular_read::done) {
      if (costs_bytes.size() != sizeof(cost_settings)) {
        costs_reason = "长度 " + std::to_string(costs_bytes.size()) + " 字节不是一条 " +
                       std::to_string(sizeof(cost_settings)) + " 字节的记录";
      } else {
        cost_settings costs;
        std::memcpy(&costs, costs_bytes.data(), sizeof costs);
        costs_reason = costs_out_of_range(costs);
        if (costs_reason.empty()) stored.costs = costs;
      }
    } else if (costs_read != platform::regular_read::missing) {
      costs_reason = read_damage(costs_read);
    }
    if (!costs_reason.empty()) result.damaged.push_back({costs_path.substr(costs_path.rfind('/') + 1), costs_path, costs_reason});
    // The fees: one record per history record, or no file (no fees paid).
    const std::string fees_path = store.file_path_of(user, account_files::fees);
    std::string fees_bytes;
    const platform::regular_read fees_read = platform::read_regular_file(fees_path, max_account_file, &fees_bytes);
    std::string fees_reason;
    if (fees_read == platform::regular_read::done) {
      const std::size_t whole = fees_bytes.size() / sizeof(fee_record);
      if (fees_bytes.size() % sizeof(fee_record) != 0) {
        torn.push_back({fees_path, whole * sizeof(fee_record)});
        result.torn.push_back(fees_path.substr(fees_path.rfind('/') + 1));
      }
      if (whole != stored.history.size())
        fees_reason = "过户费记录 " + std::to_string(whole) + " 条, 成交历史 " + std::to_string(stored.history.size()) +
                      " 条 (与其他账户文件不符)";
    } else if (fees_read != platform::regular_read::missing) {
      fees_reason = read_damage(fees_read);
    }
    if (!fees_reason.empty()) result.damaged.push_back({fees_path.substr(fees_path.rfind('/') + 1), fees_path, fees_reason});
    // The program's other files: whatever is under their names is opened
    // as a plain file or not at all.
    for (const char* kind : {account_files::fund_dates, account_files::journal, account_files::desk_picks}) {
      const std::string other = store.file_path_of(user, kind);
      std::string content;
      const platform::regular_read found = platform::read_regular_file(other, max_account_file, &content);
      if (found != platform::regular_read::done && found != platform::regular_read::missing)
        result.damaged.push_back({other.substr(other.rfind('/') + 1), other, read_damage(found)});
    }
  }

  if (result.damaged.empty()) {
    const auto [kind, reason] = first_mismatch(stored, calendar);
    if (kind) {
      const std::string path = store.file_path_of(user, kind);
      result.damaged.push_back({path.substr(path.rfind('/') + 1), path, reason + " (与其他账户文件不符)"});
    }
  }
  if (cut_torn && result.damaged.empty())
    for (const torn_file& t : torn)
      (void)platform::rewrite_file_from(t.path, t.whole, nullptr, 0);  // a torn append cut to whole records
  return result;
}

bool move_damaged_aside(const std::vector<account_file_damage>& damaged) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  bool ok = true;
  for (const account_file_damage& d : damaged) {
    if (d.path.empty()) continue;  // a missing file: nothing to move
    std::string target = d.path + ".damaged-" + stamp;
    struct stat st;
    for (int n = 2; lstat(target.c_str(), &st) == 0; ++n) target = d.path + ".damaged-" + stamp + "-" + std::to_string(n);
    if (rename(d.path.c_str(), target.c_str()) != 0) ok = false;
  }
  return ok;
}

std::string damage_message(const account_check_result& result) {
  if (result.damaged.empty()) return std::string();
  const account_file_damage& d = result.damaged.front();
  return "账户文件 " + d.file + " 已损坏 (" + d.reason + "), 账户未打开, 文件未改动; 输入 reset 可把损坏的文件移到一旁并重新开始";
}
