#include "database/stocks/chart_history_settings.h"

#include <algorithm>

#include "database/module_state.h"
#include "support/config_file.h"
#include "support/leading_integer.h"

int chart_setting_value(const std::string& text) {
  // Only spaces and tabs may stand before the number: a setting that starts
  // on another blank reads 0.
  return leading_integer(text, leading_blanks::spaces_and_tabs, leading_sign::accepted);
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
