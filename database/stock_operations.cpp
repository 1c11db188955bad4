#include "database/stock_operations.h"

// Stocks are not loaded by the module yet: every handle is one that was
// never requested, and the operations answer their neutral result.
namespace stock_ops {

chart_bar* get_chart_bars(stock_handle*, int, date_stamp, int, chart_info*) { return nullptr; }
tick_record* get_ticks_until(stock_handle*, date_stamp, int* count) {
  if (count) *count = 0;
  return nullptr;
}
bool get_quote(stock_handle*, book_block*, quote_header*) { return false; }
void refresh_all_stock() {}
stock_handle* get_stock_handle(const char*) { return nullptr; }
void load_stock(stock_handle*) {}
void free_all_fenshi_stock() {}
int get_float_shares(const char*, date_stamp) { return 0; }
price3 get_price_now(int) { return price3{0, 0}; }
int get_handle_state(stock_handle*) { return 4; }
int get_adjacent_tick_time(stock_handle*, int) { return 0; }

}  // namespace stock_ops
