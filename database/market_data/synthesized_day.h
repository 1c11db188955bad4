// Whether a stock's day replays trades made from minute bars (tarsel_import
// writes a mark file, data_kind::syn, beside such a day's tick file; days of
// real ticks have none).
#pragma once

#include "database/date_stamp.h"
#include "database/market_data/market_data_access.h"

// Brings the mark of `code` on `date`'s day up to date through `access` and
// answers whether it is there and names that day. False for a code
// data_file_path refuses, a mark that cannot be fetched (the usual case: a
// day of real ticks has none) or one that does not open. Thread-safe as far
// as `access` is.
bool day_is_synthesized(const market_data_access& access, date_stamp date, const char* code);
