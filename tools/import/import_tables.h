// What the importer's CSV files hold, once read and checked. Each file's
// kind is known by its header line (field names compare without regard to
// case):
//
//   stocks    code,market,name[,listing_date]
//             market sh, sz or zs; name in UTF-8 (stored as GBK, at most 27
//             bytes); listing_date the first day with data (default: the
//             first date imported for the code)
//   calendar  date
//   daily     code,date,open,high,low,close,volume,amount
//   five      code,date,time,open,high,low,close,volume,amount
//             time = the end of the bar: 09:35:00 .. 11:30:00, 13:05:00 ..
//             15:00:00, every five minutes
//   ticks     code,date,time,price,volume,direction[,ask1,ask1_volume, ..
//             ask5,ask5_volume,bid1,bid1_volume, .. bid5,bid5_volume]
//             time 09:30:00 .. 11:30:00 or 13:00:00 .. 15:00:00, in time
//             order within a day; direction B, S, b or s; an empty or zero
//             book price leaves that level empty
//   actions   code,date,operation,operand
//             operation add, subtract, multiply or divide; operand in yuan
//             for add and subtract, a factor for the other two (the clients
//             apply a day's actions in file order)
//   capital   code,date,float_shares   (units of 10,000 shares)
//
// Dates are YYYY-MM-DD, prices and amounts yuan with at most two decimals,
// volumes whole shares. A row is refused with "<file>:<line>: <reason>".
// One record per (code, date) and, for five-minute bars, per bar; ticks of
// one day may come in several files only if they stay in time order.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "database/bar_record.h"
#include "database/date_key.h"
#include "database/day_date.h"
#include "database/ex_record.h"
#include "database/tick_record.h"
#include "tools/import/csv_table.h"

struct imported_stock {
  std::string code;
  int market = 0;    // 1 sz, 2 sh, 3 zs
  std::string name;  // GBK
  bool has_listing = false;
  day_date listing{};
};

struct imported_five_minute {
  std::array<bar_record, 48> bars{};
  std::array<bool, 48> given{};
};

// One day's one-minute bars, by the minute a bar ends: 09:31 .. 11:30 are
// 0 .. 119, 13:01 .. 15:00 are 120 .. 239 (a 09:30 bar, the opening call,
// is folded into the first).
struct imported_one_minute {
  std::array<bar_record, 240> bars{};
  std::array<bool, 240> given{};
};

using code_day = std::pair<std::string, date_key>;

struct imported_market {
  std::map<std::string, imported_stock> stocks;
  std::vector<day_date> calendar;
  std::map<code_day, std::vector<tick_record>> ticks;
  std::map<code_day, bar_record> daily;
  std::map<code_day, imported_five_minute> five;
  std::map<code_day, std::vector<ex_record>> actions;  // in file order
  std::map<code_day, std::int32_t> capital;
  // What the data libraries' files bring besides (library_tables.h).
  std::map<code_day, imported_one_minute> minute;
  std::map<std::string, int> library_markets;  // code -> market, for codes without a stocks row
  int suspended_rows = 0;                       // rows of suspended days, skipped
  std::vector<std::string> refused;            // "<file>:<line>: <reason>" of rows left out
  bool adjusted_input = false;                 // some file held adjusted prices
  // Per code, the days a daily file said whether the stock was ST (baostock's
  // isST: true on ST days), suspended days included.
  std::map<std::string, std::map<date_key, bool>> st_days;
};

// Adds the rows of `table` to `market`. False, with the file and line in
// `error`, on an unknown header or the first row that is not valid.
bool add_csv_table(const csv_table& table, imported_market* market, std::string* error);
