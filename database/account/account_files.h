// The files of one user's account in the data directory, all named
// "<kind>_<user>.db", and their layouts. Each is one concept of its own
// header; this is the list, so that whoever adds a file to an account
// finds every other one here.
//
// The six account files (fixed-size records, no header, little-endian):
//   "setting"     one account_settings record (45 bytes), replaced whole
//   "oders"       order_record per pending order, replaced whole
//   "stock"       position_record per position, replaced whole
//   "histrade"    trade_record per fill or forced sale, appended
//   "todaytrade"  trade_record per fill of the replay day, appended
//   "moneyqx"     fund_point per closed day (8 bytes), appended
// The program's own files beside them:
//   "moment"      one account_moment (11 bytes; a 10-byte one of an earlier
//                 version is read too): how far trading got
//   "period"      one period_mark (16 bytes): where the current trading
//                 period and the one before it began in the history and
//                 the fund curve, written in the change that starts a period
//   "qxdates"     fund_date_record per fund point (12 bytes), appended with
//                 its point in the same change
//   "lock"        the account lock (account_lock.h); no content
//   "journal"     the change being written (account_journal.h): present
//                 only between the start and the end of writing a change
//                 that touches more than one file
//   "fees"        fee_record per history record (4 bytes), in the same
//                 order, appended and deleted with it in the same change;
//                 missing in an account that never paid a transfer fee
//                 (every record then reads as no fee)
//   "costs"       one cost_settings record (9 bytes), replaced whole;
//                 missing reads as every cost off
//   "deskpicks"   the desk page's picks (gui/desk/desk_picks.h): a few
//                 "key=value" lines, replaced whole; no change writes it
//   "watch"       the watch list (gui/desk/watch_file.h): one 4-byte code
//                 per record, replaced whole; not part of the account (no
//                 change writes it, no check reads it)
#pragma once

#include <string_view>

namespace account_files {

inline constexpr const char* settings = "setting";
inline constexpr const char* orders = "oders";
inline constexpr const char* positions = "stock";
inline constexpr const char* history = "histrade";
inline constexpr const char* today_trades = "todaytrade";
inline constexpr const char* fund_curve = "moneyqx";
inline constexpr const char* moment = "moment";
inline constexpr const char* fund_dates = "qxdates";
inline constexpr const char* period = "period";
inline constexpr const char* lock = "lock";
inline constexpr const char* journal = "journal";
inline constexpr const char* fees = "fees";
inline constexpr const char* costs = "costs";
inline constexpr const char* desk_picks = "deskpicks";
inline constexpr const char* watch_list = "watch";

// The kinds a change may write (the journal names no other): the six and
// the moment, the fund dates, the period mark, the fees and the costs.
inline bool is_written_kind(std::string_view kind) {
  for (const char* k : {settings, orders, positions, history, today_trades, fund_curve, moment, fund_dates, period, fees, costs})
    if (kind == k) return true;
  return false;
}

}  // namespace account_files
