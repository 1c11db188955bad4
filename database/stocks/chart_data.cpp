#include "database/stocks/chart_data.h"

#include "database/stocks/bars_from_ticks.h"
#include "database/calendar/calendar_state.h"
#include "database/account/ex_rights_day.h"
#include "database/module_state.h"
#include "database/stocks/past_day_bars.h"
#include "database/stocks/past_minute_cache.h"
#include "database/stocks/price_adjustment.h"
#include "database/stocks/stock_data.h"
#include "database/stocks/stock_days.h"
#include "database/stocks/bar_turnover.h"
#include "database/trading_seconds.h"
#include "database/stocks/weekly_bars.h"
#include "platform/clock.h"
#include "platform/debug_trace.h"

namespace {

// A whole earlier day's one-minute bars, from the cache or its tick file.
void past_minute_bars(const market_data_access& access, const stock_data& stock, date_stamp day,
                      const std::string& code, std::vector<chart_bar>* bars) {
  past_minute_cache& cache = the_module().past_minutes;
  if (cache.find(stock.market, stock.header.code, day.date_key(), bars)) return;
  std::vector<chart_bar> built;
  if (!bars_from_ticks(access, code.c_str(), with_trading_time(day, trading_close_seconds), nullptr,
                       PERIOD_1_MINUTE, &built, nullptr))
    return;
  cache.keep(stock.market, stock.header.code, day.date_key(), built);
  bars->insert(bars->end(), built.begin(), built.end());
}

// A daily volume at least this many times the day before's is a data
// fault: that day then shows the day before's volume and amount.
void filter_volume_spikes(std::vector<chart_bar>* bars, bool index) {
  const std::uint64_t limit = index ? 5 : 8;
  for (std::size_t i = bars->size(); i-- > 1;) {
    chart_bar& bar = (*bars)[i];
    const chart_bar& before = (*bars)[i - 1];
    const std::uint64_t previous = static_cast<std::uint64_t>(before.volume);
    if (previous == 0) continue;  // nothing to compare with: the bar stays
    if (static_cast<std::uint64_t>(bar.volume) / previous >= limit) {
      bar.volume = before.volume;
      bar.amount = before.amount;
    }
  }
}

}  // namespace

std::vector<chart_bar> chart_bars_of(stock_data& stock, int period, date_stamp moment, unsigned days,
                                     chart_info* info, const market_data_access& access,
                                     bar_adjustment choice) {
  // One reading of the switch for the whole call: the weeks and the days
  // of one answer are adjusted alike even when a front end flips it.
  const bar_adjustment adjustment = adjusts_prices(choice) ? bar_adjustment::adjusted : bar_adjustment::unadjusted;
  chart_info local{};
  if (!info) info = &local;
  *info = chart_info{};
  if (!stock.header.present) return {};
  const std::string code = code_text_of(stock);
  const std::uint64_t started = platform::tick_count_ms();
  const int c = index_of_date(moment);
  platform::recursive_guard stocks(the_module().stocks_lock);

  auto has_data = [&](int index) { return stock_has_data_on(stock, date_of_index(index), access); };
  int first = c;
  unsigned remaining = days;
  if (remaining > 0) {
    while (first > stock.listing_index && first != 0) {
      if (!has_data(first)) {
        --first;
        continue;
      }
      if (first != c && --remaining == 0) break;
      --first;
    }
  }

  std::vector<chart_bar> bars;
  for (int d = first; d < c; ++d) {
    if (!has_data(d)) continue;
    if (period == PERIOD_1_MINUTE)
      past_minute_bars(access, stock, date_of_index(d), code, &bars);
    else if (period >= PERIOD_5_MINUTES && period <= PERIOD_DAY)
      bars_of_past_day(access, stock, d, code.c_str(), period, &bars);
    else if (period == PERIOD_WEEK)
      bars_of_past_day(access, stock, d, code.c_str(), PERIOD_DAY, &bars);
  }
  if (stock_has_data_on(stock, moment, access)) {
    if (period >= PERIOD_1_MINUTE && period <= PERIOD_DAY)
      bars_so_far_today(stock, moment, period, &bars, &info->next_change);
    else if (period == PERIOD_WEEK)
      bars_from_ticks(access, code.c_str(), moment, &stock, PERIOD_DAY, &bars, &info->next_change);
  }

  for (chart_bar& bar : bars) bar.amount *= 100;
  if (period == PERIOD_DAY && bars.size() > 1) filter_volume_spikes(&bars, stock.is_index());
  add_turnover(&bars, stock, access);

  if (period == PERIOD_WEEK) {
    info->ex_rights = is_ex_rights_day(stock, access) ? 1 : 0;
    // Weeks are built from the daily bars as the daily chart shows them:
    // adjusted when the adjustment is on.
    std::vector<chart_bar> weeks;
    weekly_bars(adjust_prices(&stock, bars, access, adjustment), &weeks);
    info->count = static_cast<std::int32_t>(weeks.size());
    return weeks;
  }
  std::vector<chart_bar> result = adjust_prices(&stock, bars, access, adjustment);
  info->ex_rights = is_ex_rights_day(stock, access) ? 1 : 0;
  info->count = static_cast<std::int32_t>(result.size());
  platform::debug_trace("type: %d , s_code: %s , day_num: %d debug_time: %d ", period, code.c_str(), int(remaining),
                        int(platform::tick_count_ms() - started));
  return result;
}
