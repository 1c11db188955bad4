// Turning a person's own CSV files (import_tables.h) into the data
// servers' tree, the one tarsel_market makes: packed files under
// "<root>data/" in the clients' layout, and the stock lists also at the
// root.
//
// What is made:
//   - a tick file for every code and day with ticks;
//   - for a day with bars and no ticks (none imported, no real tick file
//     in the tree), ticks made from its one-minute, else five-minute, else
//     daily bars (minute_trades.h; a daily bar as one bar over the day) and
//     a mark file (data_kind::syn) beside them; the five-minute and daily
//     records keep the imported bars (a day with a daily bar only gets its
//     five-minute bars from those ticks), so that every day with a daily
//     record has the tick and five-minute files the replay needs;
//   - the daily and five-minute records of every code and day: from the
//     daily and five-minute rows where given, otherwise derived from that
//     day's ticks (bar_aggregation.h); a five-minute day given in part gets
//     its missing bars flat at the close before them (zero before the
//     first), as a day of ticks would;
//   - corporate actions and share capital (newest first) per code;
//   - the calendar: the dates already in the tree's tl.db, the calendar
//     rows and every date that has a daily record;
//   - listing dates: the stock rows' listing_date, else the code's first
//     date with a daily record, else what the tree already held;
//   - the three stock lists, sorted by code.
// Records already in the tree are kept unless the import brings a record
// for the same code and date (the import's wins); a tick file, and the
// actions of a code and date, are replaced as a whole. Every code with data
// needs a market: from a stocks file of the import or from the tree's lists.
//
// All files are checked and packed before the tree is touched, then put in
// place together (staged_tree.h): a failed import leaves the tree as it
// was, also when the failure is found in the last row of the last file.
//
// Paths come from the clients' data_file_path, which also makes directories
// under program_dir(): the caller points that at a scratch directory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// How far the reading of the files has come, told after each file.
struct import_progress {
  int files_done = 0;
  int files_total = 0;
  std::int64_t rows = 0;
  std::uint64_t bytes_done = 0;
  std::uint64_t bytes_total = 0;
};

struct import_request {
  std::string root;  // the tree, ending with '/' (made when missing)
  std::vector<std::string> csv_paths;
  std::uint64_t packed_time = 0;  // stamped into every file written
  bool dry_run = false;           // check and count everything, write nothing
  // Called on the importing thread after each file is read (may be empty).
  std::function<void(const import_progress&)> progress;
};

struct import_summary {
  int codes = 0;          // codes with any data imported
  int tick_days = 0;      // days of imported ticks
  int derived_daily = 0;  // daily records made from ticks
  int derived_five = 0;   // days of five-minute bars made from ticks
  int files = 0;          // files written
  int derived_five_from_minutes = 0;   // days of five-minute bars made from one-minute bars
  int derived_daily_from_minutes = 0;  // daily records made from five-minute bars
  int daily_days = 0;                  // daily records imported or made
  int five_days = 0;                   // days of five-minute bars
  int minute_days = 0;                 // days of one-minute bars read
  int suspended_rows = 0;              // rows of suspended days skipped
  std::vector<std::string> refused;    // rows left out, "<file>:<line>: <reason>"
  bool adjusted_input = false;         // a file held pre- or post-adjusted prices
  int synthesized_days = 0;            // days whose ticks were made from bars
  int synthesized_from_daily = 0;      // of them, days with a daily bar only
  // "<code> <date> <end of the bar>: ..." of minute bars whose amount lies outside
  // low x volume .. high x volume (their trades get the nearest amount).
  std::vector<std::string> odd_amounts;
};

bool import_market(const import_request& request, import_summary* summary, std::string* error);
