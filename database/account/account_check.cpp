#include "database/account/account_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "database/account/account_ranges.h"
#include "database/account_settings.h"
#include "database/fund_point.h"
#include "database/order_record.h"
#include "database/position_record.h"
#include "database/account/record_file.h"
#include "database/trade_record.h"

namespace {

// Account files are small; beyond this a file is not one of ours (the
// reader refuses it too).
constexpr off_t max_account_file = 64 << 20;

enum class write_style { replaced, appended };

struct file_kind {
  const char* kind;
  std::size_t record;
  write_style style;
};

constexpr file_kind account_files[] = {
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

template <typename T, typename Check>
std::string first_bad(const std::vector<unsigned char>& bytes, Check check, std::vector<T>* records) {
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

account_check_result check_account_files(const account_store& store, const std::string& user, int calendar_days,
                                          const market_lookup& market, bool cut_torn) {
  account_check_result result;
  const record_checker checker{calendar_days};
  bool settings_missing = false;
  struct torn_file {
    std::string path;
    off_t whole;
  };
  std::vector<torn_file> torn;

  for (const file_kind& f : account_files) {
    const std::string path = store.file_path_of(user, f.kind);
    if (path.empty()) return result;  // no valid name: no files to look at
    const std::string name = path.substr(path.rfind('/') + 1);
    auto damage = [&](const std::string& reason) { result.damaged.push_back({name, path, reason}); };

    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) {
        if (std::strcmp(f.kind, "setting") == 0) settings_missing = true;
        continue;
      }
      result.exists = true;
      damage("不能读取");
      continue;
    }
    result.exists = true;
    if (!S_ISREG(st.st_mode)) {
      damage("不是普通文件");
      continue;
    }
    if (st.st_size > max_account_file) {
      damage("文件过大 (" + std::to_string(st.st_size) + " 字节)");
      continue;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    if (f.style == write_style::replaced) {
      const bool whole = std::strcmp(f.kind, "setting") == 0 ? size == f.record : size % f.record == 0;
      if (!whole) {
        damage("长度 " + std::to_string(size) + " 字节不是 " + std::to_string(f.record) + " 字节记录的" +
               (std::strcmp(f.kind, "setting") == 0 ? "一条" : "整数倍"));
        continue;
      }
    } else if (size % f.record != 0) {
      torn.push_back({path, static_cast<off_t>(size / f.record * f.record)});
      result.torn.push_back(name);
    }

    std::vector<unsigned char> bytes;
    if (!record_file::read_all(path, f.record, &bytes)) {
      damage("不能读取");
      continue;
    }
    std::string reason;
    if (std::strcmp(f.kind, "setting") == 0) {
      std::vector<account_settings> s;
      reason = first_bad<account_settings>(bytes, [&](const account_settings& r) { return checker.settings(r); }, &s);
    } else if (std::strcmp(f.kind, "oders") == 0) {
      std::vector<order_record> o;
      reason = first_bad<order_record>(bytes, [&](const order_record& r) { return checker.order(r); }, &o);
    } else if (std::strcmp(f.kind, "stock") == 0) {
      std::vector<position_record> p;
      reason = first_bad<position_record>(bytes, [&](const position_record& r) { return checker.position(r); }, &p);
      if (reason.empty() && market)
        for (const position_record& r : p)
          if (market(r.code) == 3) result.index_codes.push_back(r.code);
    } else if (std::strcmp(f.kind, "moneyqx") != 0) {
      std::vector<trade_record> t;
      reason = first_bad<trade_record>(bytes, [&](const trade_record& r) { return checker.trade(r); }, &t);
    }
    if (!reason.empty()) damage(reason);
  }

  if (result.exists && settings_missing) {
    const std::string path = store.file_path_of(user, "setting");
    result.damaged.insert(result.damaged.begin(), {path.substr(path.rfind('/') + 1), std::string(), "缺失"});
  }
  if (cut_torn && result.damaged.empty())
    for (const torn_file& t : torn) (void)truncate(t.path.c_str(), t.whole);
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
