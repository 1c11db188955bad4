#include "tools/import/library_tables.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include "platform/text_encoding.h"
#include "tools/import/csv_values.h"

namespace {

// akshare's Chinese column names, as UTF-8 whatever the execution charset
// (the file's bytes are UTF-8 by the time they are compared).
std::string u8s(const char8_t* text) { return reinterpret_cast<const char*>(text); }

constexpr std::int64_t max_price_cents = 6553599;  // what a price3 holds
constexpr std::int64_t max_volume = INT64_MAX / 4;
constexpr std::int64_t max_amount_cents = INT64_MAX / 4;

// Field positions by name, after pandas' index column is dropped.
struct columns {
  std::map<std::string, std::size_t> at;
  std::size_t skip = 0;  // leading index columns
  std::size_t count = 0;

  std::optional<std::size_t> find(const std::string& name) const {
    auto it = at.find(name);
    if (it == at.end()) return std::nullopt;
    return it->second;
  }
  bool has(const std::string& name) const { return at.count(name) != 0; }
};

columns columns_of(const csv_row& header) {
  columns c;
  const auto& f = header.fields;
  if (!f.empty() && (f[0].empty() || lower_case(f[0]) == "unnamed: 0" || lower_case(f[0]) == "index")) c.skip = 1;
  for (std::size_t i = c.skip; i < f.size(); ++i) c.at.emplace(lower_case(f[i]), i);
  c.count = f.size();
  return c;
}

bool has_all(const columns& c, std::initializer_list<std::string> names) {
  for (const std::string& n : names)
    if (!c.has(n)) return false;
  return true;
}

struct row_fail {
  const csv_table& table;
  std::string* error;
  bool operator()(const csv_row& row, const std::string& reason) const {
    *error = table.path + ":" + std::to_string(row.line) + ": " + reason;
    return false;
  }
};

// The Shanghai indices with a code of their own here (see README).
const std::map<std::string, std::string> shanghai_indices = {
    {"000001", "999999"}, {"000300", "399300"}, {"000905", "399905"}, {"000852", "399852"}};

bool six_digits(const std::string& t) { return t.size() == 6 && parse_csv_code(t); }

// "YYYYMMDD" or "YYYY-MM-DD".
bool parse_any_date(const std::string& text, day_date* out) {
  if (text.size() == 8 && parse_csv_code(text))
    return parse_csv_date(text.substr(0, 4) + "-" + text.substr(4, 2) + "-" + text.substr(6, 2), out);
  return parse_csv_date(text, out);
}

// A bar's end: "YYYY-MM-DD HH:MM[:SS]" or baostock's "YYYYMMDDHHMMSSsss".
bool parse_bar_time(const std::string& text, day_date* date, unsigned* minute_of_day) {
  unsigned h = 0, m = 0, s = 0;
  if (text.size() == 17 && parse_csv_code(text.substr(0, 10)) && parse_csv_code(text.substr(10))) {
    if (!parse_any_date(text.substr(0, 8), date)) return false;
    if (!parse_csv_time(text.substr(8, 2) + ":" + text.substr(10, 2) + ":" + text.substr(12, 2), &h, &m, &s))
      return false;
  } else {
    const std::size_t blank = text.find(' ');
    if (blank == std::string::npos || !parse_any_date(text.substr(0, blank), date)) return false;
    std::string clock = text.substr(blank + 1);
    if (clock.size() == 5) clock += ":00";
    if (!parse_csv_time(clock, &h, &m, &s)) return false;
  }
  if (s != 0) return false;
  *minute_of_day = h * 60 + m;
  return true;
}

// The one-minute place of a bar ending at `minute_of_day`, -1 outside the
// trading clock.
int minute_index(unsigned minute_of_day) {
  if (minute_of_day >= 9 * 60 + 30 && minute_of_day <= 11 * 60 + 30)
    return minute_of_day == 9 * 60 + 30 ? 0 : static_cast<int>(minute_of_day - (9 * 60 + 31));
  if (minute_of_day >= 13 * 60 + 1 && minute_of_day <= 15 * 60) return 120 + static_cast<int>(minute_of_day - (13 * 60 + 1));
  return -1;
}

std::string gbk_name(const std::string& utf8) {
  std::string name = platform::utf8_to_gbk(utf8);
  // At most 27 bytes, cut between characters (a GBK lead byte is >= 0x81).
  std::size_t keep = 0;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = static_cast<unsigned char>(name[i]) >= 0x81 ? 2 : 1;
    if (i + n > 27) break;
    i += n;
    keep = i;
  }
  name.resize(std::min(keep, name.size()));
  return name;
}

// The six digits in an akshare file's name.
std::string code_from_path(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  for (std::size_t i = 0; i + 6 <= base.size(); ++i) {
    const std::string six = base.substr(i, 6);
    const bool before = i == 0 || base[i - 1] < '0' || base[i - 1] > '9';
    const bool after = i + 6 == base.size() || base[i + 6] < '0' || base[i + 6] > '9';
    if (six_digits(six) && before && after) {
      if (i >= 2 && (lower_case(base.substr(i - 2, 2)) == "sh" || lower_case(base.substr(i - 2, 2)) == "sz"))
        return base.substr(i - 2, 8);
      return six;
    }
  }
  return {};
}

struct bar_columns {
  std::optional<std::size_t> open, high, low, close, volume, amount;
  int volume_shift = 0;  // 2 for lots of 100
  int amount_shift = 2;  // yuan to cents; 5 for 1,000 yuan
};

// One row's bar. `*suspended` for a volume of 0.
bool read_bar(const csv_row& row, const bar_columns& c, const row_fail& fail, bar_record* bar, bool* suspended) {
  auto price = [&](std::optional<std::size_t> at, const char* what, price3* out) {
    std::int64_t cents = 0;
    if (!parse_scaled_number(row.fields[*at], 2, INT64_MAX / 1000, &cents) || cents < 0)
      return fail(row, std::string("the ") + what + " \"" + row.fields[*at] + "\" is not a price in yuan");
    if (cents > max_price_cents)
      return fail(row, std::string("the ") + what + " " + row.fields[*at] + " is beyond the record's range (65535.99)");
    *out = price3::from_cents(cents);
    return true;
  };
  if (!price(c.open, "open", &bar->open) || !price(c.high, "high", &bar->high) || !price(c.low, "low", &bar->low) ||
      !price(c.close, "close", &bar->close))
    return false;
  std::int64_t volume = 0, amount = 0;
  if (c.volume && !row.fields[*c.volume].empty() &&
      (!parse_scaled_number(row.fields[*c.volume], c.volume_shift, max_volume, &volume) || volume < 0))
    return fail(row, "the volume \"" + row.fields[*c.volume] + "\" is not a number of shares");
  if (c.amount && !row.fields[*c.amount].empty() &&
      (!parse_scaled_number(row.fields[*c.amount], c.amount_shift, max_amount_cents, &amount) || amount < 0))
    return fail(row, "the amount \"" + row.fields[*c.amount] + "\" is not a sum in yuan");
  *suspended = c.volume && volume == 0;
  if (*suspended) return true;
  if (bar->low > bar->high || bar->open > bar->high || bar->close > bar->high || bar->open < bar->low ||
      bar->close < bar->low)
    return fail(row, "the prices do not fit: low <= open, close <= high");
  bar->volume = volume;
  bar->amount = amount;
  return true;
}

struct reader {
  const csv_table& table;
  imported_market* m;
  row_fail fail;
  columns c;

  // Whether the row has as many fields as the header.
  bool fits(const csv_row& row) const { return row.fields.size() == c.count; }

  // Maps the code; false when the row is left out (refused, recorded) or
  // failed (`*failed`).
  bool code_of(const csv_row& row, const std::string& text, std::string* code, bool* failed) {
    int market = 0;
    std::string reason;
    *failed = false;
    if (!map_library_code(text, code, &market, &reason)) {
      if (reason.empty()) {
        *failed = true;
        return fail(row, "the code \"" + text + "\" is not a stock code (sh.600000, 600000.SH or 600000)");
      }
      m->refused.push_back(table.path + ":" + std::to_string(row.line) + ": " + reason);
      return false;
    }
    m->library_markets[*code] = market;
    return true;
  }

  bool daily(std::optional<std::size_t> code_at, const std::string& fixed_code, std::size_t date_at,
             const bar_columns& bars, std::optional<std::size_t> status_at, std::optional<std::size_t> turn_at,
             std::optional<std::size_t> adjust_at, std::optional<std::size_t> st_at = {}) {
    std::map<std::string, std::map<date_key, std::int32_t>> estimates;  // float shares from the turnover
    for (const csv_row& row : table.rows) {
      if (!fits(row)) return fail(row, "wrong number of fields");
      std::string code;
      bool failed = false;
      if (!code_of(row, code_at ? row.fields[*code_at] : fixed_code, &code, &failed)) {
        if (failed) return false;
        continue;
      }
      day_date date{};
      if (!parse_any_date(row.fields[date_at], &date))
        return fail(row, "the date \"" + row.fields[date_at] + "\" is not YYYY-MM-DD or YYYYMMDD");
      // The day's ST answer holds on a suspended day too; an empty field says nothing.
      if (st_at && (row.fields[*st_at] == "0" || row.fields[*st_at] == "1"))
        m->st_days[code][date.key()] = row.fields[*st_at] == "1";
      if (status_at && row.fields[*status_at] == "0") {
        ++m->suspended_rows;
        continue;
      }
      bar_record bar{};
      bool suspended = false;
      if (!read_bar(row, bars, fail, &bar, &suspended)) return false;
      if (suspended) {
        ++m->suspended_rows;
        continue;
      }
      if (adjust_at && (row.fields[*adjust_at] == "1" || row.fields[*adjust_at] == "2")) m->adjusted_input = true;
      const code_day key{code, date.key()};
      if (!m->daily.emplace(key, bar).second) return fail(row, "a second daily bar for " + code + " on that date");
      // The turnover is volume over float shares, in percent.
      double turn = 0;
      if (turn_at && parse_csv_number(row.fields[*turn_at], &turn) && turn > 0) {
        const double shares = static_cast<double>(bar.volume) * 100.0 / turn / 10000.0;
        if (shares >= 1 && shares < INT32_MAX) estimates[code][key.second] = static_cast<std::int32_t>(std::llround(shares));
      }
    }
    // The turnover is rounded, so the shares it gives wander a little from
    // day to day: a new figure only where it moves by more than 0.5%.
    for (const auto& [code, by_day] : estimates) {
      double kept = 0;
      for (const auto& [day, shares] : by_day) {
        if (kept > 0 && std::fabs(shares - kept) <= kept * 0.005) continue;
        m->capital.emplace(code_day{code, day}, shares);
        kept = shares;
      }
    }
    return true;
  }

  bool minutes(std::optional<std::size_t> code_at, const std::string& fixed_code, std::size_t time_at,
               const bar_columns& bars) {
    struct parsed {
      const csv_row* row;
      std::string code;
      day_date date;
      unsigned minute;
      bar_record bar;
    };
    std::vector<parsed> list;
    bool every_fifth = true;
    for (const csv_row& row : table.rows) {
      if (!fits(row)) return fail(row, "wrong number of fields");
      parsed p{&row, {}, {}, 0, {}};
      bool failed = false;
      if (!code_of(row, code_at ? row.fields[*code_at] : fixed_code, &p.code, &failed)) {
        if (failed) return false;
        continue;
      }
      if (!parse_bar_time(row.fields[time_at], &p.date, &p.minute))
        return fail(row, "the time \"" + row.fields[time_at] + "\" is not a bar's end (YYYY-MM-DD HH:MM:SS)");
      if (minute_index(p.minute) < 0)
        return fail(row, "the time " + row.fields[time_at] + " is outside the trading hours (09:30-11:30, 13:00-15:00)");
      bool suspended = false;
      if (!read_bar(row, bars, fail, &p.bar, &suspended)) return false;
      if (suspended) {
        ++m->suspended_rows;
        continue;
      }
      if (p.minute % 5 != 0) every_fifth = false;
      list.push_back(p);
    }
    // Bars every five minutes are five-minute bars; longer ones cannot make
    // a day's 48 bars.
    if (every_fifth) {
      std::map<code_day, unsigned> last;
      for (const parsed& p : list) {
        const code_day key{p.code, p.date.key()};
        auto it = last.find(key);
        if (it != last.end() && p.minute > it->second && p.minute - it->second > 5 &&
            !(it->second == 11 * 60 + 30 && p.minute <= 13 * 60 + 5))
          return fail(*p.row, "bars longer than five minutes (15, 30 or 60): only 1- and 5-minute bars can be replayed");
        last[key] = p.minute;
      }
    }
    for (const parsed& p : list) {
      const code_day key{p.code, p.date.key()};
      if (every_fifth) {
        if (p.minute == 9 * 60 + 30) return fail(*p.row, "a five-minute bar cannot end at 09:30");
        const int index = minute_index(p.minute) / 5;
        imported_five_minute& day = m->five[key];
        if (day.given[index]) return fail(*p.row, "a second bar for " + p.code + " at that time");
        day.bars[index] = p.bar;
        day.given[index] = true;
      } else {
        const int index = minute_index(p.minute);
        imported_one_minute& day = m->minute[key];
        if (day.given[index] && p.minute != 9 * 60 + 30 && p.minute != 9 * 60 + 31)
          return fail(*p.row, "a second bar for " + p.code + " at that time");
        if (day.given[index]) {
          // The opening call's bar and the first minute's make one bar.
          bar_record& b = day.bars[index];
          const bool first_is_call = p.minute == 9 * 60 + 31;
          if (!first_is_call) b.open = p.bar.open;
          else b.close = p.bar.close;
          b.high = std::max(b.high, p.bar.high);
          b.low = std::min(b.low, p.bar.low);
          b.volume += p.bar.volume;
          b.amount += p.bar.amount;
        } else {
          day.bars[index] = p.bar;
          day.given[index] = true;
        }
      }
    }
    return true;
  }

  // Factor changes into corporate actions (see the header).
  bool factors(std::size_t code_at, std::size_t date_at, std::size_t factor_at, bool starts_at_one) {
    std::map<std::string, std::map<date_key, double>> by_code;
    for (const csv_row& row : table.rows) {
      if (!fits(row)) return fail(row, "wrong number of fields");
      std::string code;
      bool failed = false;
      if (!code_of(row, row.fields[code_at], &code, &failed)) {
        if (failed) return false;
        continue;
      }
      day_date date{};
      if (!parse_any_date(row.fields[date_at], &date))
        return fail(row, "the date \"" + row.fields[date_at] + "\" is not YYYY-MM-DD or YYYYMMDD");
      double factor = 0;
      if (!parse_csv_number(row.fields[factor_at], &factor) || !(factor > 0))
        return fail(row, "the adjustment factor \"" + row.fields[factor_at] + "\" is not a number above 0");
      by_code[code][date.key()] = factor;
    }
    for (const auto& [code, days] : by_code) {
      double previous = starts_at_one ? 1.0 : days.begin()->second;
      for (const auto& [key, factor] : days) {
        if (factor != previous) {
          ex_record r{};
          r.date = day_date::from_key(key).to_stamp();
          r.operation = EX_MULTIPLY;
          // A hair above the ratio, so that a product meant to be whole
          // cents is not cut a cent short by the clients' truncation.
          r.operand = previous / factor * (1 + 1e-9);
          m->actions[{code, key}].push_back(r);
        }
        previous = factor;
      }
    }
    return true;
  }

  // tushare's daily float shares, kept where they change.
  bool float_shares(std::size_t code_at, std::size_t date_at, std::size_t shares_at) {
    std::map<std::string, std::map<date_key, std::int32_t>> by_code;
    for (const csv_row& row : table.rows) {
      if (!fits(row)) return fail(row, "wrong number of fields");
      std::string code;
      bool failed = false;
      if (!code_of(row, row.fields[code_at], &code, &failed)) {
        if (failed) return false;
        continue;
      }
      day_date date{};
      if (!parse_any_date(row.fields[date_at], &date))
        return fail(row, "the date \"" + row.fields[date_at] + "\" is not YYYY-MM-DD or YYYYMMDD");
      if (row.fields[shares_at].empty()) continue;
      std::int64_t shares = 0;
      if (!parse_scaled_number(row.fields[shares_at], 0, INT32_MAX, &shares) || shares < 0)
        return fail(row, "the float shares \"" + row.fields[shares_at] + "\" are not a number (units of 10,000)");
      by_code[code][date.key()] = static_cast<std::int32_t>(shares);
    }
    for (const auto& [code, days] : by_code) {
      std::int32_t last = -1;
      for (const auto& [key, shares] : days) {
        if (shares != last) m->capital[{code, key}] = shares;
        last = shares;
      }
    }
    return true;
  }

  bool stock_list(std::size_t code_at, std::size_t name_at, std::optional<std::size_t> listing_at,
                  std::optional<std::size_t> type_at) {
    for (const csv_row& row : table.rows) {
      if (!fits(row)) return fail(row, "wrong number of fields");
      std::string code;
      bool failed = false;
      if (!code_of(row, row.fields[code_at], &code, &failed)) {
        if (failed) return false;
        continue;
      }
      imported_stock s;
      s.code = code;
      s.market = m->library_markets[code];
      // baostock's type 2 is an index: six bare digits alone cannot tell.
      if (type_at && row.fields[*type_at] == "2" && s.market != 3) {
        std::string reason;
        int market = 0;
        const std::string& raw = row.fields[code_at];
        const std::string digits = raw.size() >= 6 ? raw.substr(raw.size() - 6) : raw;
        if (!map_library_code("sh." + digits, &code, &market, &reason)) {
          m->refused.push_back(table.path + ":" + std::to_string(row.line) + ": " + reason);
          continue;
        }
        s.code = code;
        s.market = market;
      }
      s.name = gbk_name(row.fields[name_at]);
      if (listing_at && parse_any_date(row.fields[*listing_at], &s.listing)) s.has_listing = true;
      m->stocks[s.code] = s;
    }
    return true;
  }
};

}  // namespace

bool parse_scaled_number(const std::string& text, int shift, std::int64_t max, std::int64_t* out) {
  if (text.empty() || text.size() > 40) return false;
  bool digit = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch >= '0' && ch <= '9') digit = true;
    else if (!(ch == '.' || ch == '-' || ch == '+' || ch == 'e' || ch == 'E')) return false;
  }
  if (!digit) return false;
  char* end = nullptr;
  const long double v = std::strtold(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  const long double scaled = v * std::pow(10.0L, shift);
  if (!(std::fabs(scaled) <= static_cast<long double>(max))) return false;
  *out = static_cast<std::int64_t>(std::llroundl(scaled));
  return true;
}

bool map_library_code(const std::string& text, std::string* code, int* market, std::string* reason) {
  reason->clear();
  std::string exchange, digits;
  const std::string t = lower_case(text);
  if (t.size() == 9 && t[2] == '.' && six_digits(t.substr(3))) {
    exchange = t.substr(0, 2);
    digits = t.substr(3);
  } else if (t.size() == 9 && t[6] == '.' && six_digits(t.substr(0, 6))) {
    exchange = t.substr(7);
    digits = t.substr(0, 6);
  } else if (t.size() == 8 && six_digits(t.substr(2))) {
    exchange = t.substr(0, 2);
    digits = t.substr(2);
  } else if (six_digits(t)) {
    digits = t;
    exchange = (t[0] == '6' || t[0] == '9' || t[0] == '5') ? "sh" : (t[0] == '0' || t[0] == '2' || t[0] == '3') ? "sz"
             : (t[0] == '4' || t[0] == '8') ? "bj" : "";
  } else {
    return false;
  }
  if (exchange == "bj") {
    *reason = "the Beijing exchange's " + text + " is not replayed";
    return false;
  }
  if (exchange == "sh") {
    if (digits.compare(0, 3, "000") == 0) {
      auto it = shanghai_indices.find(digits);
      if (it == shanghai_indices.end()) {
        *reason = "the Shanghai index " + text + " has no code of its own here (see README: index codes)";
        return false;
      }
      *code = it->second;
      *market = 3;
      return true;
    }
    *code = digits;
    *market = 2;
    return true;
  }
  if (exchange == "sz") {
    *code = digits;
    *market = digits.compare(0, 3, "399") == 0 ? 3 : 1;
    return true;
  }
  return false;
}

library_kind library_kind_of(const csv_table& table) {
  const columns c = columns_of(table.header);
  const bool prices = has_all(c, {"open", "high", "low", "close"});
  if (has_all(c, {"ts_code", "trade_date"}) && prices) return library_kind::tushare_daily;
  if (has_all(c, {"ts_code", "trade_time"}) && prices) return library_kind::tushare_minutes;
  if (has_all(c, {"ts_code", "name"}) && !prices) return library_kind::tushare_list;
  if (has_all(c, {"ts_code", "trade_date", "adj_factor"}) && !prices) return library_kind::tushare_factors;
  if (has_all(c, {"ts_code", "trade_date", "float_share"}) && !prices) return library_kind::tushare_basics;
  if (has_all(c, {"code", "dividoperatedate", "backadjustfactor"})) return library_kind::baostock_factors;
  if (has_all(c, {"date", "time", "code"}) && prices) return library_kind::baostock_minutes;
  if (has_all(c, {"date", "code"}) && prices) return library_kind::baostock_daily;
  if (has_all(c, {"code", "code_name"})) return library_kind::baostock_list;
  const bool chinese = has_all(c, {u8s(u8"开盘"), u8s(u8"收盘"), u8s(u8"最高"), u8s(u8"最低")});
  if (c.has(u8s(u8"日期")) && chinese) return library_kind::akshare_daily;
  if (c.has(u8s(u8"时间")) && chinese) return library_kind::akshare_minutes;
  if (c.at.size() == 2 && (has_all(c, {"code", "name"}) || has_all(c, {u8s(u8"代码"), u8s(u8"名称")}))) return library_kind::akshare_list;
  return library_kind::none;
}

bool add_library_table(const csv_table& table, imported_market* market, std::string* error) {
  const library_kind kind = library_kind_of(table);
  reader r{table, market, row_fail{table, error}, columns_of(table.header)};
  const columns& c = r.c;
  bar_columns english{c.find("open"), c.find("high"), c.find("low"), c.find("close"), c.find("volume"),
                      c.find("amount"), 0, 2};
  switch (kind) {
    case library_kind::baostock_daily:
      return r.daily(c.find("code"), {}, *c.find("date"), english, c.find("tradestatus"), c.find("turn"),
                     c.find("adjustflag"), c.find("isst"));
    case library_kind::baostock_minutes:
      return r.minutes(c.find("code"), {}, *c.find("time"), english);
    case library_kind::tushare_daily:
      english.volume = c.find("vol");
      english.volume_shift = 2;
      english.amount_shift = 5;
      return r.daily(c.find("ts_code"), {}, *c.find("trade_date"), english, {}, {}, {});
    case library_kind::tushare_minutes:
      english.volume = c.find("vol");
      return r.minutes(c.find("ts_code"), {}, *c.find("trade_time"), english);
    case library_kind::akshare_daily:
    case library_kind::akshare_minutes: {
      const bar_columns chinese{c.find(u8s(u8"开盘")), c.find(u8s(u8"最高")), c.find(u8s(u8"最低")), c.find(u8s(u8"收盘")),
                                c.find(u8s(u8"成交量")), c.find(u8s(u8"成交额")), 2, 2};
      std::optional<std::size_t> code_at = c.find(u8s(u8"股票代码"));
      if (!code_at) code_at = c.find(u8s(u8"代码"));
      const std::string fixed = code_at ? std::string() : code_from_path(table.path);
      if (!code_at && fixed.empty())
        return r.fail(table.header, "no code column and no six-digit code in the file's name");
      if (kind == library_kind::akshare_daily) return r.daily(code_at, fixed, *c.find(u8s(u8"日期")), chinese, {}, c.find(u8s(u8"换手率")), {});
      return r.minutes(code_at, fixed, *c.find(u8s(u8"时间")), chinese);
    }
    case library_kind::baostock_list:
      return r.stock_list(*c.find("code"), *c.find("code_name"), c.find("ipodate"), c.find("type"));
    case library_kind::tushare_list:
      return r.stock_list(*c.find("ts_code"), *c.find("name"), c.find("list_date"), {});
    case library_kind::akshare_list:
      if (c.has("code")) return r.stock_list(*c.find("code"), *c.find("name"), {}, {});
      return r.stock_list(*c.find(u8s(u8"代码")), *c.find(u8s(u8"名称")), {}, {});
    case library_kind::baostock_factors:
      return r.factors(*c.find("code"), *c.find("dividoperatedate"), *c.find("backadjustfactor"), true);
    case library_kind::tushare_factors:
      return r.factors(*c.find("ts_code"), *c.find("trade_date"), *c.find("adj_factor"), false);
    case library_kind::tushare_basics:
      return r.float_shares(*c.find("ts_code"), *c.find("trade_date"), *c.find("float_share"));
    case library_kind::none:
      break;
  }
  return r.fail(table.header, "unknown header");
}
