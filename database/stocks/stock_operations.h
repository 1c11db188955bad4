// The stock operations of the database instance (stock handles, quotes,
// ticks, chart bars). The instance's table slots call these.
#pragma once

#include "database/database_interface.h"
#include "database/stocks/price_adjustment.h"

namespace stock_ops {

chart_bar* get_chart_bars(stock_handle* stock, int period, date_stamp moment, int day_count, chart_info* info);  // slot 2
tick_record* get_ticks_until(stock_handle* stock, date_stamp moment, int* count);                               // slot 4
bool get_quote(stock_handle* stock, book_block* book, quote_header* header);                                    // slot 5
void refresh_all_stock();                                                                                        // slot 6
stock_handle* get_stock_handle(const char* code);                                                                // slot 7
void load_stock(stock_handle* stock);                                                                            // slot 8
void free_all_fenshi_stock();                                                                                    // slot 9
int get_float_shares(const char* code, date_stamp date);                                                         // slot 11
price3 get_price_now(int code);                                                                                  // slot 24
int get_handle_state(stock_handle* stock);                                                                       // slot 32
int get_adjacent_tick_time(stock_handle* stock, int which);                                                      // slot 34
bool is_day_synthesized(date_stamp date, const char* code);                                                      // slot 44

// Slot 2's read with the adjustment the caller names instead of the
// calendar's switch, which it neither reads nor writes (price_adjustment.h):
// for the database's own reads. The caller frees the bars with free().
chart_bar* get_chart_bars_with(stock_handle* stock, int period, date_stamp moment, int day_count, chart_info* info,
                               bar_adjustment choice);

}  // namespace stock_ops
