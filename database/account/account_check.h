// The check of a user's stored account before it is used: whether it
// exists, whether any of its six files, its moment or its period-mark file
// is damaged, and the cut of a torn append. Only the six make an account
// exist; the lock is taken before (account_lock.h).
//
// A file is damaged when it is a link or not a regular file, when a whole-
// file-replaced file's size is not a whole number of records (the settings,
// moment and period-mark files exactly one; the moment's may be an earlier
// version's 10 bytes), when it is too large to be an account
// file, or when a value lies outside account_ranges. A missing settings
// file damages an account that has any other file; the other files may be
// missing. A trailing partial record of an append-only file (history,
// today's trades, fund curve) is a torn append: cut off, not damage. A
// position in an index code is kept and reported, not damage.
//
// Files sound one by one must also fit together, as every change of the
// account leaves them; the file a mismatch is put down to is damaged:
//   - the settings' available cash is the cash less the buy reservations
//     of the pending orders;
//   - the positions hold at least the pending sells' volume of each code,
//     and at least today's net buys of it;
//   - each of today's trades was made on the account's current day and is
//     a record of the history, unless the history holds no record of its
//     recording date (the deletion of a range of the history takes them
//     all);
//   - the period mark lies within the history and the fund curve, the
//     previous period's mark not after it;
//   - the moment is a day of the period up to the current day, and not
//     before any of today's trades.
// The costs file, when there is one, is one record within account_ranges;
// the fees file, when there is one, holds one record per history record
// (a trailing partial record is a torn append). Pending orders' reservations
// are counted with the costs.
// Any other per-user file (fund dates, journal) is refused when something
// other than a plain file stands under its name.
// Sellable volumes are not compared: every read recomputes them.
//
// The caller holds the account's lock (account_lock) and orders_lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/account/account_store.h"
#include "database/day_date.h"
#include "database/market_data/market_of_code.h"

struct account_file_damage {
  std::string file;    // the file's name, "setting_alice.db"
  std::string path;
  std::string reason;  // GBK
};

struct account_check_result {
  bool exists = false;                       // any of the six files exists
  std::vector<account_file_damage> damaged;  // in file order; empty: usable
  std::vector<std::string> torn;             // append-only files whose partial record was (or would be) cut
  std::vector<std::int32_t> index_codes;     // positions in index codes, kept
};

// The first value of a settings record outside account_ranges (or
// available cash above cash, or commission and stamp-tax rates adding up
// to 10000 or more), as a reason in GBK; "" when the record is sound.
// `calendar_days`: the days of the calendar (0: day indexes unchecked).
std::string settings_out_of_range(const account_settings& settings, int calendar_days);

// Checks `user`'s files through `store`'s paths. `calendar` is the calendar
// the day indexes point into (empty: neither they nor the dates are
// checked). `market` classifies position codes (may be empty). When
// `cut_torn` is set and nothing is damaged, torn appends are cut to whole
// records; a damaged account is left byte for byte as it is.
account_check_result check_account_files(const account_store& store, const std::string& user,
                                          const std::vector<day_date>& calendar, const market_lookup& market,
                                          bool cut_torn);

// Renames every damaged file to "<name>.damaged-<stamp>" (stamp: local time
// YYYYMMDD-HHMMSS, with a counter when that name is taken). False when a
// rename failed; the files renamed so far stay renamed.
bool move_damaged_aside(const std::vector<account_file_damage>& damaged);

// The text naming the first damaged file, for the person (GBK).
std::string damage_message(const account_check_result& result);
