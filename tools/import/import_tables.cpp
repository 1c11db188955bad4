#include "tools/import/import_tables.h"

#include <functional>

#include "database/trading_seconds.h"
#include "platform/text_encoding.h"
#include "tools/import/csv_values.h"
#include "tools/import/library_tables.h"

namespace {

constexpr std::int64_t max_price_cents = 6553599;  // what a price3 holds
constexpr std::int64_t max_amount_cents = INT64_MAX / 4;

const std::vector<std::string> stocks_header = {"code", "market", "name"};
const std::vector<std::string> calendar_header = {"date"};
const std::vector<std::string> daily_header = {"code", "date", "open", "high", "low", "close", "volume", "amount"};
const std::vector<std::string> five_header = {"code", "date", "time", "open", "high", "low", "close", "volume", "amount"};
const std::vector<std::string> ticks_header = {"code", "date", "time", "price", "volume", "direction"};
const std::vector<std::string> actions_header = {"code", "date", "operation", "operand"};
const std::vector<std::string> capital_header = {"code", "date", "float_shares"};

std::vector<std::string> book_header() {
  std::vector<std::string> names;
  for (const char* side : {"ask", "bid"})
    for (int i = 1; i <= 5; ++i) {
      names.push_back(side + std::to_string(i));
      names.push_back(side + std::to_string(i) + "_volume");
    }
  return names;
}

// A failed row: "<file>:<line>: <reason>".
struct row_error {
  const csv_table& table;
  std::string* error;
  bool operator()(const csv_row& row, const std::string& reason) const {
    *error = table.path + ":" + std::to_string(row.line) + ": " + reason;
    return false;
  }
};

bool same_names(const std::vector<std::string>& given, const std::vector<std::string>& expected) {
  if (given.size() != expected.size()) return false;
  for (std::size_t i = 0; i < given.size(); ++i)
    if (lower_case(given[i]) != expected[i]) return false;
  return true;
}

// Code and date, the first two fields of every data row.
bool code_and_date(const csv_row& row, const row_error& fail, code_day* key, day_date* date) {
  if (!parse_csv_code(row.fields[0])) return fail(row, "the code \"" + row.fields[0] + "\" is not 1 to 10 digits");
  if (!parse_csv_date(row.fields[1], date)) return fail(row, "the date \"" + row.fields[1] + "\" is not YYYY-MM-DD");
  *key = {row.fields[0], date->key()};
  return true;
}

bool price_field(const csv_row& row, std::size_t i, const char* what, const row_error& fail, price3* out,
                 bool may_be_empty = false) {
  std::int64_t cents = 0;
  if (may_be_empty && row.fields[i].empty()) {
    *out = price3{};
    return true;
  }
  if (!parse_csv_yuan(row.fields[i], max_price_cents, &cents))
    return fail(row, std::string("the ") + what + " \"" + row.fields[i] +
                         "\" is not a price in yuan (at most two decimals, below 65536)");
  *out = price3::from_cents(cents);
  return true;
}

bool bar_fields(const csv_row& row, std::size_t first, const row_error& fail, bar_record* bar) {
  if (!price_field(row, first, "open", fail, &bar->open) || !price_field(row, first + 1, "high", fail, &bar->high) ||
      !price_field(row, first + 2, "low", fail, &bar->low) || !price_field(row, first + 3, "close", fail, &bar->close))
    return false;
  if (bar->low > bar->high || bar->open > bar->high || bar->close > bar->high || bar->open < bar->low ||
      bar->close < bar->low)
    return fail(row, "open and close must lie between low and high");
  std::int64_t volume = 0, amount = 0;
  if (!parse_csv_integer(row.fields[first + 4], 0, INT64_MAX / 4, &volume))
    return fail(row, "the volume \"" + row.fields[first + 4] + "\" is not a whole number of shares");
  if (!parse_csv_yuan(row.fields[first + 5], max_amount_cents, &amount))
    return fail(row, "the amount \"" + row.fields[first + 5] + "\" is not in yuan (at most two decimals)");
  bar->volume = volume;
  bar->amount = amount;
  return true;
}

bool add_stocks(const csv_table& t, imported_market* m, const row_error& fail) {
  const bool listing = t.header.fields.size() == 4;
  for (const csv_row& row : t.rows) {
    if (row.fields.size() != t.header.fields.size()) return fail(row, "wrong number of fields");
    imported_stock s;
    s.code = row.fields[0];
    if (!parse_csv_code(s.code)) return fail(row, "the code \"" + s.code + "\" is not 1 to 10 digits");
    const std::string market = lower_case(row.fields[1]);
    s.market = market == "sz" ? 1 : market == "sh" ? 2 : market == "zs" ? 3 : 0;
    if (s.market == 0) return fail(row, "the market \"" + row.fields[1] + "\" is not sh, sz or zs");
    s.name = platform::utf8_to_gbk(row.fields[2]);
    if (s.name.size() > 27) return fail(row, "the name is longer than 27 bytes in GBK");
    if (listing && !row.fields[3].empty()) {
      if (!parse_csv_date(row.fields[3], &s.listing)) return fail(row, "the listing date is not YYYY-MM-DD");
      s.has_listing = true;
    }
    if (!m->stocks.emplace(s.code, s).second) return fail(row, "the code " + s.code + " is listed twice");
  }
  return true;
}

bool add_calendar(const csv_table& t, imported_market* m, const row_error& fail) {
  for (const csv_row& row : t.rows) {
    day_date d{};
    if (row.fields.size() != 1 || !parse_csv_date(row.fields[0], &d)) return fail(row, "not a date YYYY-MM-DD");
    m->calendar.push_back(d);
  }
  return true;
}

bool add_daily(const csv_table& t, imported_market* m, const row_error& fail) {
  for (const csv_row& row : t.rows) {
    if (row.fields.size() != daily_header.size()) return fail(row, "wrong number of fields");
    code_day key;
    day_date date{};
    bar_record bar{};
    if (!code_and_date(row, fail, &key, &date) || !bar_fields(row, 2, fail, &bar)) return false;
    if (!m->daily.emplace(key, bar).second) return fail(row, "a second daily bar for " + key.first + " on that date");
  }
  return true;
}

bool add_five(const csv_table& t, imported_market* m, const row_error& fail) {
  for (const csv_row& row : t.rows) {
    if (row.fields.size() != five_header.size()) return fail(row, "wrong number of fields");
    code_day key;
    day_date date{};
    unsigned h = 0, mi = 0, s = 0;
    if (!code_and_date(row, fail, &key, &date)) return false;
    if (!parse_csv_time(row.fields[2], &h, &mi, &s)) return fail(row, "the time is not HH:MM:SS");
    const int seconds = trading_seconds_of(h, mi, s);
    const bool morning = (h == 9 && mi >= 35) || h == 10 || (h == 11 && mi <= 30);
    const bool afternoon = (h == 13 && mi >= 5) || h == 14 || (h == 15 && mi == 0);
    if (s != 0 || mi % 5 != 0 || !(morning || afternoon))
      return fail(row, "the time " + row.fields[2] + " is not the end of a five-minute bar (09:35:00 .. 15:00:00)");
    const int index = seconds / 300 - 1;
    bar_record bar{};
    if (!bar_fields(row, 3, fail, &bar)) return false;
    imported_five_minute& day = m->five[key];
    if (day.given[index]) return fail(row, "a second bar ending at " + row.fields[2]);
    day.bars[index] = bar;
    day.given[index] = true;
  }
  return true;
}

bool add_ticks(const csv_table& t, imported_market* m, const row_error& fail) {
  const bool book = t.header.fields.size() == ticks_header.size() + 20;
  for (const csv_row& row : t.rows) {
    if (row.fields.size() != t.header.fields.size()) return fail(row, "wrong number of fields");
    code_day key;
    day_date date{};
    unsigned h = 0, mi = 0, s = 0;
    if (!code_and_date(row, fail, &key, &date)) return false;
    if (!parse_csv_time(row.fields[2], &h, &mi, &s)) return fail(row, "the time is not HH:MM:SS");
    const unsigned minute_of_day = h * 60 + mi;
    const bool morning = minute_of_day >= 9 * 60 + 30 && (minute_of_day < 11 * 60 + 30 || (minute_of_day == 11 * 60 + 30 && s == 0));
    const bool afternoon = minute_of_day >= 13 * 60 && (minute_of_day < 15 * 60 || (minute_of_day == 15 * 60 && s == 0));
    if (!morning && !afternoon)
      return fail(row, "the time " + row.fields[2] + " is outside the trading hours (09:30-11:30, 13:00-15:00)");
    tick_record tick{};
    tick.time = static_cast<std::uint16_t>(trading_seconds_of(h, mi, s));
    if (!price_field(row, 3, "price", fail, &tick.price)) return false;
    std::int64_t volume = 0;
    if (!parse_csv_integer(row.fields[4], 0, INT32_MAX, &volume))
      return fail(row, "the volume \"" + row.fields[4] + "\" is not a whole number of shares");
    tick.volume = static_cast<std::int32_t>(volume);
    const std::string& d = row.fields[5];
    if (d.size() != 1 || (d != "B" && d != "S" && d != "b" && d != "s"))
      return fail(row, "the direction \"" + d + "\" is not B, S, b or s");
    tick.direction = static_cast<std::uint8_t>(d[0]);
    if (book) {
      for (int side = 0; side < 2; ++side)
        for (int i = 0; i < 5; ++i) {
          const std::size_t at = 6 + static_cast<std::size_t>(side * 10 + i * 2);
          book_level& level = side == 0 ? tick.asks[i] : tick.bids[i];
          if (!price_field(row, at, "book price", fail, &level.price, true)) return false;
          std::int64_t v = 0;
          if (!row.fields[at + 1].empty() && !parse_csv_integer(row.fields[at + 1], 0, INT32_MAX, &v))
            return fail(row, "the book volume \"" + row.fields[at + 1] + "\" is not a whole number of shares");
          level.volume = static_cast<std::int32_t>(v);
        }
    }
    std::vector<tick_record>& day = m->ticks[key];
    if (!day.empty() && tick.time < day.back().time) return fail(row, "the tick is earlier than the one before it");
    day.push_back(tick);
  }
  return true;
}

bool add_actions(const csv_table& t, imported_market* m, const row_error& fail) {
  for (const csv_row& row : t.rows) {
    if (row.fields.size() != actions_header.size()) return fail(row, "wrong number of fields");
    code_day key;
    day_date date{};
    if (!code_and_date(row, fail, &key, &date)) return false;
    const std::string op = lower_case(row.fields[2]);
    ex_record r{};
    r.date = date.to_stamp();
    r.operation = op == "add" ? EX_ADD : op == "subtract" ? EX_SUBTRACT : op == "multiply" ? EX_MULTIPLY
                : op == "divide" ? EX_DIVIDE : -1;
    if (r.operation < 0) return fail(row, "the operation \"" + row.fields[2] + "\" is not add, subtract, multiply or divide");
    double operand = 0;
    if (!parse_csv_number(row.fields[3], &operand)) return fail(row, "the operand \"" + row.fields[3] + "\" is not a number");
    if ((r.operation == EX_DIVIDE || r.operation == EX_MULTIPLY) && !(operand > 0))
      return fail(row, "a factor must be greater than 0");
    r.operand = operand;
    m->actions[key].push_back(r);
  }
  return true;
}

bool add_capital(const csv_table& t, imported_market* m, const row_error& fail) {
  for (const csv_row& row : t.rows) {
    if (row.fields.size() != capital_header.size()) return fail(row, "wrong number of fields");
    code_day key;
    day_date date{};
    std::int64_t shares = 0;
    if (!code_and_date(row, fail, &key, &date)) return false;
    if (!parse_csv_integer(row.fields[2], 0, INT32_MAX, &shares))
      return fail(row, "the float shares \"" + row.fields[2] + "\" are not a whole number (units of 10,000)");
    if (!m->capital.emplace(key, static_cast<std::int32_t>(shares)).second)
      return fail(row, "a second share capital figure for " + key.first + " on that date");
  }
  return true;
}

}  // namespace

bool add_csv_table(const csv_table& table, imported_market* market, std::string* error) {
  const row_error fail{table, error};
  const std::vector<std::string>& h = table.header.fields;
  std::vector<std::string> with_book = ticks_header;
  for (const std::string& n : book_header()) with_book.push_back(n);
  std::vector<std::string> with_listing = stocks_header;
  with_listing.push_back("listing_date");

  if (same_names(h, stocks_header) || same_names(h, with_listing)) return add_stocks(table, market, fail);
  if (same_names(h, calendar_header)) return add_calendar(table, market, fail);
  if (same_names(h, daily_header)) return add_daily(table, market, fail);
  if (same_names(h, five_header)) return add_five(table, market, fail);
  if (same_names(h, ticks_header) || same_names(h, with_book)) return add_ticks(table, market, fail);
  if (same_names(h, actions_header)) return add_actions(table, market, fail);
  if (same_names(h, capital_header)) return add_capital(table, market, fail);
  if (library_kind_of(table) != library_kind::none) return add_library_table(table, market, error);
  return fail(table.header, "unknown header (see tarsel_import --help for the file kinds)");
}
