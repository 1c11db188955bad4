// Where a market data file lives: its local path in the cache tree under
// program_dir() + "data/", and its URL relative to a data server's base URL
// (always '/' separators, never a leading '/', no scheme or host).
//
//   kind        local path under <program_dir>data/ and relative URL under data/
//   fenbi       db/YYYY/MKT/CODE/fenbi/YYYYMMDD-CODE.dbz
//   syn         db/YYYY/MKT/CODE/fenbi/YYYYMMDD-CODE.syn
//   m5          db/YYYY/MKT/CODE/m5/YYYYMM-CODE.db5
//   day         db/YYYY/MKT/CODE/day/YYYY-CODE.day
//   ex          ex/MKT/CODE.ex
//   gb          gb/MKT/CODE.gb
//   tl          tl.db
//   date_limit  date_limit.db
//
// YYYY, MM, DD are the date's year ("%04d"), month and day ("%02d"), MKT the
// market text of the code (market_of_code.h; empty for an unknown code, which
// leaves two separators in a row), CODE the code text unchanged.
#pragma once

#include <string>

#include "database/market_data/data_kind.h"
#include "database/date_stamp.h"
#include "database/market_data/market_of_code.h"

// Fills `*local_path` and, when `relative_url` is not null, `*relative_url`
// (both replaced), and creates the directories of the local path on the way
// (failures ignored: the path then names a file that cannot be opened;
// existing directories are left as they are). The date is ignored for ex,
// gb, tl and date_limit, the code for tl and date_limit (pass a zero date and
// null there). `market` is asked only for the kinds that need a code.
//
// The code text is outside input that ends up in a path and a URL, so it
// must be 1 to 10 decimal digits (stock codes are six); any other code, like
// a kind outside 0..6, leaves both outputs at their roots
// (<program_dir>data/ and data/) and answers false. True otherwise.
//
// Thread-safe; touches no shared state.
bool data_file_path(date_stamp date, const char* code, data_kind kind, const market_lookup& market,
                    std::string* local_path, std::string* relative_url);

// True when `code` is a code text data_file_path accepts.
bool valid_code_text(const char* code);
