// The three stock name lists and how they fill the stock pool and the code
// sets.
//
//   list       local path     freshness check       direct download
//   Shanghai   "data/sh.txt"  base + "data/sh.txt"  base + "sh.txt"
//   Shenzhen   "data/sz.txt"  base + "data/sz.txt"  base + "sz.txt"
//   index      "data/zs.txt"  base + "data/zs.txt"  base + "zs.txt"
//
// Local paths are relative to the current directory (the program directory
// when started by the launcher). Each list is a packed container whose
// content is 40-byte list records; it is unpacked through the temporary
// file "temp_1543.7z.txt" of the process's temporary directory, which is
// left in place.
//
// Resulting pool, starting from an empty one: the index entries first, in
// the reverse of their list order, then all Shanghai and Shenzhen entries in
// ascending code order (stable for equal codes). Runs on its caller's
// thread; the pool is not locked (callers do not copy it meanwhile), the
// code sets lock themselves.
#pragma once

#include <string>
#include <vector>

#include "signin/market_sets.h"
#include "signin/stock_entry.h"

inline constexpr const char* list_unpack_file_name = "temp_1543.7z.txt";

// Brings each list up to date from the data server at `base_url` (a "/" is
// appended when missing) and reads it in: first the freshness check of the
// data file update; when that cannot make the local copy current, the
// direct download replaces the local file (not in offline mode, where no
// download happens at all). A failed download keeps the local file as it
// was. With an empty `base_url` nothing is downloaded and the local files
// are read as they are.
void load_stock_lists(const std::string& base_url, std::vector<stock_entry>* pool, market_sets* sets);

// Unpacks the list at `local_path` and adds its records: each code to the
// set of `market`, each entry at the end of the pool (index list: at its
// front). False, adding nothing, when the file is missing, is no packed
// container, has no content, or the temporary file cannot be written or
// read.
bool load_list_file(const std::string& local_path, market_number market, std::vector<stock_entry>* pool,
                    market_sets* sets);
