#include "database/stocks/chart_history_settings.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "database/module_state.h"
#include "support/config_file.h"

int chart_setting_value(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > std::int64_t(INT_MAX) + 1) value = std::int64_t(INT_MAX) + 1;
  }
  if (negative) value = -value;
  return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

void read_chart_history_settings() {
  config_file general = config_file::open_config("general.cfg");
  chart_history_settings& settings = the_module().chart_history;
  for (int i = 0; i < 7; ++i)
    settings.ktype[std::size_t(i)] = chart_setting_value(general.read_value("KGraph", "KType" + std::to_string(i)));
}

history_counts current_history_counts() {
  const chart_history_settings& s = the_module().chart_history;
  history_counts counts{};
  counts.tick_days = s.ktype[0].load();
  counts.five_minute_days = 0;
  for (int i = 1; i <= 4; ++i) counts.five_minute_days = std::max(counts.five_minute_days, s.ktype[std::size_t(i)].load());
  counts.daily_days = std::max(s.ktype[5].load(), s.ktype[6].load());
  return counts;
}
