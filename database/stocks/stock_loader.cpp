#include "database/stocks/stock_loader.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "database/stocks/bars_from_ticks.h"
#include "database/calendar/calendar_state.h"
#include "database/stocks/chart_data.h"
#include "database/stocks/chart_history_settings.h"
#include "database/market_data/daily_bar_lookup.h"
#include "database/market_data/data_file_path.h"
#include "database/market_data/five_minute_lookup.h"
#include "database/module_state.h"
#include "database/stocks/quote_refresh.h"
#include "database/stocks/replay_moment.h"
#include "database/stocks/stock_cache.h"
#include "database/stocks/stock_days.h"
#include "database/stocks/stock_float_shares.h"
#include "database/stocks/tick_loading.h"
#include "database/trading_seconds.h"
#include "platform/clock.h"
#include "platform/debug_trace.h"
#include "platform/message_box.h"

namespace {

// The first calendar index on or after a date; the calendar's count when
// the date lies after its last day.
int first_index_on_or_after(day_date date) {
  const calendar_state& c = the_module().calendar;
  int i = 0;
  while (i < c.count() && c.days[std::size_t(i)] < date) ++i;
  return i;
}

// The listing date of a code: its first record in the date-limit list.
bool listing_date_of(std::int32_t code, day_date* date) {
  database_module_state& m = the_module();
  std::lock_guard<std::mutex> guard(m.date_limits_lock);
  for (const date_limit_record& r : m.date_limits) {
    if (r.code != code) continue;
    *date = r.first_date;
    return true;
  }
  return false;
}

// Brings the data files of one load up to date, each file once.
class file_preparer {
 public:
  // Keeps a reference and a raw pointer, so both arguments must outlive this object.
  file_preparer(const market_data_access& access, const char* code) : access_(access), code_(code) {}

  bool prepare(data_kind kind, date_stamp date) {
    std::string local, url;
    data_file_path(date, code_, kind, access_.market, &local, &url);
    if (done_.count(local)) return true;
    if (!access_.fetch || !access_.fetch(local, url)) {
      failed_url_ = url;
      return false;
    }
    done_.insert(local);
    return true;
  }
  // Notes a file for prepare_noted (the files one load needs besides the
  // daily ones, brought side by side).
  // An optional file (`needed` false) is brought with them, its failure
  // left to its own reader.
  void note(data_kind kind, date_stamp date, bool needed = true) {
    std::string local, url;
    if (!data_file_path(date, code_, kind, access_.market, &local, &url)) return;
    if (done_.count(local) || noted_set_.count(local)) return;
    noted_set_.insert(local);
    noted_.emplace_back(local, url);
    needed_.push_back(needed);
  }
  // Brings the noted files; false (the first failed address kept, in the
  // order noted) when one cannot be had.
  bool prepare_noted() {
    std::vector<bool> readable;
    if (access_.fetch_all) {
      readable = access_.fetch_all(noted_);
    } else {
      for (const auto& [local, url] : noted_) readable.push_back(access_.fetch && access_.fetch(local, url));
    }
    for (std::size_t i = 0; i < noted_.size(); ++i) {
      if (!needed_[i]) continue;
      if (i >= readable.size() || !readable[i]) {
        failed_url_ = noted_[i].second;
        return false;
      }
      done_.insert(noted_[i].first);
    }
    return true;
  }
  // A file nobody waits for: on the download workers' background queue,
  // after the files someone waits for (or now, without one).
  bool prepare_later(data_kind kind, date_stamp date) {
    if (!access_.fetch_later) return prepare(kind, date);
    std::string local, url;
    data_file_path(date, code_, kind, access_.market, &local, &url);
    if (!done_.count(local)) access_.fetch_later(local, url);
    done_.insert(local);
    return true;
  }
  const std::string& failed_url() const { return failed_url_; }

 private:
  const market_data_access& access_;
  const char* code_;
  std::set<std::string> done_;
  std::set<std::string> noted_set_;
  std::vector<std::pair<std::string, std::string>> noted_;
  std::vector<bool> needed_;
  std::string failed_url_;
};

void report_download_failure(const std::string& url) {
  char text[1200];
  std::snprintf(text, sizeof text, "下载 %s 失败!", url.c_str());
  platform::show_message(database_caption, text, platform::MB_OK);
}

int elapsed_ms(std::uint64_t since) { return static_cast<int>(platform::tick_count_ms() - since); }

// The previous day's summary from the daily bars up to the replay moment
// (the last one may be the replay day's own bar so far).
void fill_previous_day(stock_data& s, const std::vector<chart_bar>& v, date_stamp moment) {
  const std::size_t n = v.size();
  if (n == 0) return;
  const chart_bar* previous = nullptr;
  const chart_bar* before = nullptr;  // the day before the previous day
  // When the last bar belongs to the replay day, the previous day sits one place earlier: of three
  // bars, v[1] is the previous day and v[0] the day before it. Without a bar for the replay day,
  // two bars play the same parts. A lone bar of the replay day leaves no previous day, and the
  // summary stays zero.
  if (same_date(v[n - 1].stamp, moment)) {
    if (n == 2) previous = &v[0];
    if (n == 3) previous = &v[1], before = &v[0];
  } else {
    if (n == 1) previous = &v[0];
    if (n == 2) previous = &v[1], before = &v[0];
  }
  if (!previous) return;
  previous_day_summary& p = s.previous;
  p.open = previous->open;
  p.close = previous->close;
  p.high = previous->high;
  p.low = previous->low;
  p.volume = static_cast<std::uint32_t>(previous->volume);
  p.amount = previous->amount;
  p.bar = *previous;
  if (before) {
    // Closes of 10.50 after 10.00 give 1050 - 1000 = 50 cents and a ratio of 50 / 1000 = 0.05.
    // Without an earlier day both stay zero.
    p.change = static_cast<std::int32_t>(previous->close.in_cents() - before->close.in_cents());
    p.change_ratio = before->close.is_zero() ? 0.0f
                                             : static_cast<float>(p.change) / static_cast<float>(before->close.in_cents());
  }
  s.header.previous_close = p.close;
}

// How far before the calendar's first day the newest daily bar is looked
// for (covers a long holiday).
constexpr int days_before_first_day = 20;

// The calendar's first day has no trading day before it in the calendar,
// so the chart's daily bars give it no previous day. The daily files may
// hold days before the calendar (the sample market and an import keep some
// for this): the newest bar before the first day gives the summary, its
// change unknown (0).
void fill_previous_day_before_calendar(stock_data& s, const char* code, date_stamp first_day,
                                       const market_data_access& access) {
  day_date d = day_date::from_stamp(first_day);
  for (int back = 0; back < days_before_first_day; ++back) {
    if (d.day > 1)
      d = day_date::make(d.year, d.month, d.day - 1u);
    else if (d.month > 1)
      d = day_date::make(d.year, d.month - 1u, 31);  // a date past the month's end matches no bar
    else
      d = day_date::make(d.year - 1u, 12, 31);
    bar_record bar{};
    int position = 0;
    if (!read_daily_bar(access, d.to_stamp(), code, &bar, nullptr, &position, false)) continue;
    previous_day_summary& p = s.previous;
    p.open = bar.open;
    p.close = bar.close;
    p.high = bar.high;
    p.low = bar.low;
    p.volume = static_cast<std::uint32_t>(bar.volume);
    p.amount = bar.amount * 100;  // as the chart's bars carry it
    p.bar = chart_bar{};
    p.bar.open = bar.open;
    p.bar.close = bar.close;
    p.bar.high = bar.high;
    p.bar.low = bar.low;
    p.bar.volume = bar.volume;
    p.bar.amount = bar.amount * 100;  // as the chart's bars carry it
    p.bar.stamp = d.to_stamp();
    s.header.previous_close = bar.close;
    return;
  }
}

}  // namespace

stock_data* load_stock_data(const char* code, const market_data_access& access) {
  platform::debug_trace("Load %s", code ? code : "");
  if (!valid_code_text(code)) return nullptr;
  const std::int32_t number = code_number(code);
  database_module_state& m = the_module();
  stock_cache& stocks = the_module().stocks;
  {
    platform::recursive_guard loader(m.loader_lock);
    if (stock_data* listed = stocks.find_loaded(number)) {
      const date_stamp moment = replay_moment_or_day_start();
      platform::recursive_guard quotes(m.stocks_lock);
      refresh_quote(*listed, trading_seconds_of(moment));
      stocks.handle_of(code)->data.store(listed);
      return listed;
    }
  }

  const int current = the_module().calendar.index.load();
  auto made = std::make_unique<stock_data>();
  stock_data& s = *made;
  s.header.present = 1;
  s.header.code = number;
  const std::string market = market_of_code(code, access.market);
  std::strncpy(s.market, market.c_str(), sizeof s.market - 1);
  if (listing_date_of(number, &s.listing_date)) s.listing_index = first_index_on_or_after(s.listing_date);
  s.header.state = current < s.listing_index ? STOCK_NOT_LISTED : STOCK_READY;

  // History walk: the files of the replay day and of the earlier days with
  // data that the charts show.
  const std::uint64_t walk_started = platform::tick_count_ms();
  history_counts counts = current_history_counts();
  file_preparer files(access, code);
  std::vector<date_stamp> earlier_ticks;
  int counted_days = 0;
  std::uint64_t volume_sum = 0;
  for (int f = current; counts.daily_days > 0;) {
    if (f < s.listing_index || f < 0) break;
    const date_stamp date = date_of_index(f);
    if (!files.prepare(data_kind::day, date)) {
      report_download_failure(files.failed_url());
      return nullptr;
    }
    bar_record daily{};
    const bool has_data = !(day_date::from_stamp(date) < s.listing_date) &&
                          read_daily_bar(access, date, code, &daily, &s.daily_files, nullptr, false);
    if (!has_data) {
      --f;
      continue;
    }
    if (f == current) {
      files.note(data_kind::fenbi, date);
      files.note(data_kind::m5, date);
      --f;
      continue;
    }
    --counts.daily_days;
    // The earlier days' tick files serve only the one-minute charts of
    // several days: they come after this load's own files, and the load
    // does not wait for them (the chart that reads one waits for it).
    if (counts.tick_days-- > 0) earlier_ticks.push_back(date);
    if (counts.five_minute_days-- > 0) {
      if (counted_days < 5) {
        ++counted_days;
        if (!s.is_index()) volume_sum += static_cast<std::uint32_t>(daily.volume);
      }
      files.note(data_kind::m5, date);
    }
    if (counts.daily_days <= 0) break;
    --f;
  }
  // The replay day's tick and five-minute files and the earlier days'
  // five-minute files, side by side; with them the share capital and the
  // corporate actions the load reads next (their readers check them again
  // without a request, and decide what a failure means).
  if (s.header.state == STOCK_READY) {
    files.note(data_kind::gb, date_stamp{}, false);
    files.note(data_kind::ex, date_stamp{}, false);
    // The replay day's mark (trades made from minute bars) goes with its
    // tick file, so that a mark the data server dropped or added since the
    // last load is not answered from an old copy. Most days have none: its
    // absence is no failure.
    files.note(data_kind::syn, replay_moment_or_day_start().date_only(), false);
  }
  if (!files.prepare_noted()) {
    report_download_failure(files.failed_url());
    return nullptr;
  }
  for (const date_stamp& date : earlier_ticks)
    if (!files.prepare_later(data_kind::fenbi, date)) {
      report_download_failure(files.failed_url());
      return nullptr;
    }
  platform::debug_trace("setp 1: %d", elapsed_ms(walk_started));
  if (volume_sum != 0)
    s.average_volume_per_minute = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(volume_sum) / static_cast<std::uint32_t>(counted_days * 240));

  // The replay day.
  const std::uint64_t day_started = platform::tick_count_ms();
  s.header.day = current_day_date();
  const date_stamp moment = replay_moment_or_day_start();
  const int now = trading_seconds_of(moment);
  load_ticks(access, moment, code, &s.ticks, &s);
  bars_from_ticks(access, code, with_trading_time(moment.date_only(), trading_close_seconds), &s, PERIOD_1_MINUTE,
                  &s.minute_bars, nullptr);
  platform::debug_trace("setp 2: %d", elapsed_ms(day_started));
  const std::uint64_t bars_started = platform::tick_count_ms();
  if (!s.ticks.empty())
    s.header.first_tick_address = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(s.ticks.data()));
  s.header.ticks_so_far = 0;
  if (s.header.state == STOCK_READY) {
    read_five_minute_bars(access, &s.five_minute_files, moment, code, &s.five_minute_bars);
    if (s.five_minute_bars.size() > std::size_t(five_minute_bars_per_day))
      s.five_minute_bars.resize(std::size_t(five_minute_bars_per_day));
  }
  platform::debug_trace("setp 3: %d", elapsed_ms(bars_started));

  // The previous trading day, from the daily bars the chart shows.
  chart_info info{};
  const std::vector<chart_bar> daily = chart_bars_of(s, PERIOD_DAY, moment, 2, &info, access);
  fill_previous_day(s, daily, moment);
  if (current == 0 && s.header.previous_close.is_zero() && s.header.state == STOCK_READY)
    fill_previous_day_before_calendar(s, code, moment.date_only(), access);

  s.header.float_shares = float_shares_on(s, moment, access);
  refresh_quote(s, now);

  platform::recursive_guard loader(m.loader_lock);
  platform::recursive_guard quotes(m.stocks_lock);
  // The day moves on (and free_all_fenshi_stock empties the list) without
  // waiting for loads under way: an object built for an earlier day is
  // dropped here, under the locks free_all_fenshi_stock takes, never listed.
  if (the_module().calendar.index.load() != current) {
    platform::debug_trace("Load %s: the replay day changed, dropped", code);
    return stocks.find_loaded(number);  // loaded for the new day meanwhile, or null
  }
  stock_data* listed = stocks.add_loaded(std::move(made));
  stocks.handle_of(code)->data.store(listed);
  return listed;
}
