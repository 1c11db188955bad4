#include "gui/console/text_chart.h"

#include <algorithm>
#include <cmath>

#include "gui/text_format.h"

namespace {

constexpr std::size_t label_width = 10;

bool traded(const chart_column& c) { return c.high != 0 || c.low != 0; }

}  // namespace

std::vector<std::string> text_chart(const std::vector<chart_column>& columns, int height) {
  std::vector<std::string> lines;
  if (height < 2) return lines;
  bool any = false;
  double top = 0, bottom = 0;
  for (const chart_column& c : columns) {
    if (!traded(c)) continue;
    top = any ? std::max(top, c.high) : c.high;
    bottom = any ? std::min(bottom, c.low) : c.low;
    any = true;
  }
  if (!any) return lines;
  const double span = top - bottom;
  // Row 0 is the top.
  auto row_of = [&](double v) {
    if (span <= 0) return height / 2;
    const int level = int(std::lround((v - bottom) / span * (height - 1)));
    return height - 1 - std::clamp(level, 0, height - 1);
  };
  std::vector<std::string> grid(std::size_t(height), std::string(columns.size(), ' '));
  for (std::size_t x = 0; x < columns.size(); ++x) {
    const chart_column& c = columns[x];
    if (!traded(c)) continue;
    for (int r = row_of(c.high); r <= row_of(c.low); ++r) grid[std::size_t(r)][x] = '|';
    grid[std::size_t(row_of(c.close))][x] = '*';
  }
  for (int r = 0; r < height; ++r) {
    std::string label;
    if (r == 0) label = number_text(top, 2);
    if (r == height - 1) label = number_text(bottom, 2);
    lines.push_back(right(label, label_width - 1) + " " + grid[std::size_t(r)]);
  }
  return lines;
}
