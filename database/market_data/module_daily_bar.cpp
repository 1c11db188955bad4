// The daily lookup through the module's shared daily cache. Kept apart from
// daily_bar_lookup.cpp, which builds without the module state.
#include "database/market_data/daily_bar_lookup.h"

#include "database/module_state.h"

bool read_daily_bar(const market_data_access& access, date_stamp date, const char* code, bar_record* bar,
                    stock_daily_cache* stock, int* index, bool check_only) {
  return read_daily_bar(access, date, code, bar, stock, index, check_only, the_module().daily_cache);
}
