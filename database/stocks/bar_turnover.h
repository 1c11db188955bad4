// The turnover of chart bars: volume over the float shares in force on the
// bar's date (stock_float_shares.h).
#pragma once

#include <vector>

#include "database/chart_bar.h"
#include "database/market_data/market_data_access.h"

struct stock_data;

// Sets each bar's turnover to its volume / the float shares in force on
// its date (the last record not dated after it); 0 when no record applies
// or the figure is 0. Makes the list first.
void add_turnover(std::vector<chart_bar>* bars, stock_data& stock, const market_data_access& access);
