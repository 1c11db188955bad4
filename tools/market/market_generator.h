// Writes the sample market of a plan as the data servers hold it: under
// the output root, "data/" with the layout of the clients' cache
// (database/market_data/data_file_path.h) and the three stock lists both under "data/"
// and at the root (the lists' freshness-check and direct-download
// addresses). Every file is a packed container stamped with one packing
// time, so that two runs of one plan and time give identical bytes.
//
//   data/tl.db, data/date_limit.db          calendar, listing dates
//   data/sh.txt, sz.txt, zs.txt and the same at the root   stock lists
//   data/db/YYYY/MKT/CODE/fenbi/...dbz      ticks of each day with data
//   data/db/YYYY/MKT/CODE/m5/...db5         five-minute bars of each month
//   data/db/YYYY/MKT/CODE/day/...day        daily bars of each year
//   data/ex/MKT/CODE.ex, data/gb/MKT/CODE.gb  corporate actions, share
//                                           capital (stocks only)
//
// A stock without corporate actions gets an ex file with no records (a
// container of content size 0, which reads as empty). Suspended days and
// days before a listing have no file and no record at all.
//
// The paths come from the clients' own data_file_path, which builds them
// under program_dir(): the caller makes the output root the program
// directory (TARSEL_PROGRAM_DIR) before generating, and generate_market
// refuses any other root. Files already in the tree are replaced; others
// are left alone.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tools/market/market_plan.h"

struct generator_settings {
  std::string out_root;           // ends with '/'; must equal platform::program_dir()
  std::uint64_t packed_time = 0;  // Windows file time written into every header
  int jobs = 1;                   // worker threads
  // Called after each code is written (done, total), from any worker
  // thread, one call at a time.
  std::function<void(int, int)> progress;
};

struct market_summary {
  int stocks = 0;
  int indexes = 0;
  int days = 0;
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;  // packed bytes written
};

// False, with a reason in `error`, when a file cannot be written or the
// root is not the program directory; files written before the failure stay.
bool generate_market(const market_plan& plan, const generator_settings& settings, market_summary* summary,
                     std::string* error);

// The packing time the generator uses by default: 18:00 (UTC+8) of the
// plan's last trading day, so that a seed alone fixes every byte.
std::uint64_t default_packed_time(const market_plan& plan);
