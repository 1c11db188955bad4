// Whether the current replay day is an ex-rights (or ex-dividend) day of a
// stock: one of its corporate actions is dated on that day.
#pragma once

struct stock_data;
struct market_data_access;

// Takes the current replay day; loads the stock first through the replay
// clock (schedule slot 33) when its handle holds no data. Call holding no
// lock of the stocks (stock_cache.h).
bool is_ex_rights_day(const char* code);

// The same for a stock at hand, whose corporate-action list is made on
// first use through `access`. The caller holds stocks_lock, or owns a stock
// not yet listed.
bool is_ex_rights_day(stock_data& stock, const market_data_access& access);
