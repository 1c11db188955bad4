// text_chart: a small chart of bars in characters, one column per bar,
// `height` rows from the highest high (top) to the lowest low (bottom):
// '|' where the bar traded, '*' at its close. Each row starts with a
// 10-column price label (the top and bottom rows name their prices).
// Bars whose high and low are both 0 (no trade) are left blank.
#pragma once

#include <string>
#include <vector>

struct chart_column {
  double high = 0;
  double low = 0;
  double close = 0;
};

// No lines for no columns or a height below 2.
std::vector<std::string> text_chart(const std::vector<chart_column>& columns, int height);
