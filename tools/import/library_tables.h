// The CSV files the free A-share data libraries write through pandas,
// known by their header line (an unnamed first column, pandas' index, is
// dropped; field names compare without regard to case; any columns beyond
// the ones read are ignored, and a daily file may hold any subset that
// keeps the date, the code and the four prices):
//
//   baostock daily     date,code,open,high,low,close[,preclose,volume,amount,
//                      adjustflag,turn,tradestatus,pctChg,isST]
//                      volume shares, amount yuan, turn percent
//   baostock minutes   date,time,code,open,high,low,close,volume,amount[,adjustflag]
//                      time YYYYMMDDHHMMSSsss, the end of the bar
//   baostock list      code,code_name[,ipoDate,outDate,type,status]
//   tushare daily      ts_code,trade_date,open,high,low,close[,...,vol,amount]
//                      trade_date YYYYMMDD, vol in lots of 100, amount 1,000 yuan
//   tushare minutes    ts_code,trade_time,open,close,high,low,vol,amount
//                      trade_time "YYYY-MM-DD HH:MM:SS", vol shares, amount yuan
//   tushare list       ts_code,...,name[,...]
//   akshare daily      日期,开盘,收盘,最高,最低,成交量,成交额[,股票代码|代码,...]
//                      成交量 in lots of 100, 成交额 yuan
//   akshare minutes    时间,开盘,收盘,最高,最低,成交量,成交额[,...]  (as daily)
//   akshare list       code,name  or  代码,名称
//   baostock factors   code,dividOperateDate,foreAdjustFactor,backAdjustFactor,adjustFactor
//                      (query_adjust_factor: the rows of the days a factor changes)
//   tushare factors    ts_code,trade_date,adj_factor   (a row per trading day)
//   tushare basics     ts_code,trade_date,...,float_share,...   (daily_basic:
//                      float_share in 10,000 shares, kept where it changes)
//
// Adjustment factors (the backward, cumulative ones) become corporate
// actions: where a code's factor changes from f to g on a day, earlier
// prices are multiplied by f / g from that day on, which is what the
// libraries' forward adjustment does; baostock's first row changes from 1
// (the factor before a listing's first action), tushare's first row only
// sets the factor.
//
// An akshare file without a code column takes the six digits in its file
// name ("sh600000.csv", "600000_daily.csv").
//
// Codes: "sh.600000", "600000.SH", "sh600000" or six bare digits (market by
// the first digit: 6 and 9 Shanghai, 0, 2 and 3 Shenzhen). Shanghai indices
// (000xxx) need codes no stock uses: the composite 000001 becomes 999999,
// 000300, 000905 and 000852 become the Shenzhen codes of the same indices
// (399300, 399905, 399852); the rows of other Shanghai indices and of the
// Beijing exchange are left out and listed in `imported_market::refused`.
// Shenzhen indices (399xxx) keep their codes. Either index lands in the
// index list.
//
// Prices are rounded to the cent, volumes to whole shares, amounts to the
// cent. Rows of a suspended day (tradestatus 0, or a volume of 0) are
// skipped and counted. Minute files hold 1- or 5-minute bars (told by their
// times); 1-minute bars go to `imported_market::minute`, 5-minute ones to
// `five`. A row that is malformed or cannot be held (a price beyond 65535.99)
// stops the import with "<file>:<line>: <reason>".
#pragma once

#include <string>

#include "tools/import/csv_table.h"
#include "tools/import/import_tables.h"

enum class library_kind {
  none,
  baostock_daily,
  baostock_minutes,
  baostock_list,
  tushare_daily,
  tushare_minutes,
  tushare_list,
  akshare_daily,
  akshare_minutes,
  akshare_list,
  baostock_factors,
  tushare_factors,
  tushare_basics,
};

// The kind of `table` by its header (none for anything else).
library_kind library_kind_of(const csv_table& table);

// Adds the rows of a library file to `market`. False, with "<file>:<line>:
// <reason>" in `error`, on the first malformed row.
bool add_library_table(const csv_table& table, imported_market* market, std::string* error);

// A library's code as this system's: true with the six digits and the
// market (1 sz, 2 sh, 3 index); false with the reason when it is refused or
// not a code.
bool map_library_code(const std::string& text, std::string* code, int* market, std::string* reason);

// "12.3400", "1.2e+07": the value times 10^shift, rounded to a whole number;
// false for anything else or beyond `max`.
bool parse_scaled_number(const std::string& text, int shift, std::int64_t max, std::int64_t* out);
