#include "database/account/ex_rights_day.h"

#include "database/module_state.h"
#include "database/stocks/price_adjustment.h"
#include "database/stocks/replay_moment.h"
#include "database/stocks/stock_cache.h"

bool is_ex_rights_day(stock_data& stock, const market_data_access& access) {
  if (!ensure_actions(stock, access)) return false;
  const date_key today = current_day_date().date_key();
  for (const ex_record& action : stock.actions)
    if (action.date.date_key() == today) return true;
  return false;
}

bool is_ex_rights_day(const char* code) {
  stock_handle* handle = the_module().stocks.handle_of(code);
  if (!handle) return false;
  database_module_state& m = the_module();
  if (!handle->data.load()) ensure_stock_loaded(handle);  // no lock held: this may load
  platform::recursive_guard stocks(m.stocks_lock);
  stock_data* stock = handle->data.load();
  return stock && is_ex_rights_day(*stock, data_access_here(m.host));
}
