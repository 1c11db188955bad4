#include "database/stocks/stock_operations.h"

#include <algorithm>
#include <utility>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "database/book_block.h"
#include "database/stocks/chart_data.h"
#include "database/module_state.h"
#include "database/market_data/synthesized_day.h"
#include "database/stocks/past_minute_cache.h"
#include "database/quote_header.h"
#include "database/stocks/quote_refresh.h"
#include "database/stocks/replay_moment.h"
#include "database/stocks/stock_cache.h"
#include "database/stocks/stock_float_shares.h"
#include "database/stocks/stock_loader.h"
#include "database/trading_seconds.h"
#include "support/data_file_update.h"
#include "platform/clock.h"
#include "platform/debug_trace.h"
#include "support/code_text.h"

namespace {

// Within a no_fetch_scope (an account change under orders_lock) the local
// copies only: the change's holder brought the files first.
market_data_access stock_access() { return data_access_here(the_module().host); }

// A new buffer (released with release_buffer, i.e. free) holding `count`
// records; null for none or when memory runs out.
template <class R>
R* new_buffer(const R* records, std::size_t count) {
  if (count == 0) return nullptr;
  R* buffer = static_cast<R*>(std::malloc(count * sizeof(R)));
  if (buffer) std::memcpy(buffer, records, count * sizeof(R));
  return buffer;
}

int elapsed_ms(std::uint64_t since) { return static_cast<int>(platform::tick_count_ms() - since); }

// The volume changes of one side of the book against the previous tick's
// same side: per level, its volume minus the previous volume at the same
// price, or its whole volume when that price was not shown.
// `changes` is an unaligned field of the packed book block: it is written
// as bytes.
void book_changes(const book_level (&now)[5], const book_level (&before)[5], void* changes) {
  std::int32_t out[5];
  for (int i = 0; i < 5; ++i) {
    // Starts as the whole volume, which stands if no previous level has this price. A level going
    // from 300 to 500 at one price gives 200; a newly shown price with 400 gives 400. Levels are
    // matched by price, not by place, because prices shift between places.
    out[i] = now[i].volume;
    for (int j = 0; j < 5; ++j) {
      if (before[j].price == now[i].price) {
        out[i] = now[i].volume - before[j].volume;
        break;
      }
    }
  }
  std::memcpy(changes, out, sizeof out);
}

// The tick answering get_price_now at `c`: from an estimate proportional
// to the time of day (240 trading minutes), walked to the tick at `c`, or
// the last one before it; -1 when there is none.
int tick_at_price_time(const stock_data& s, int c) {
  const int n = s.tick_count();
  if (n == 0) return -1;
  // Assumes evenly spread ticks: 4,800 ticks are 20 a minute, so c = 5,400 (minute 90) starts at
  // index 1,800. Below 240 ticks the division gives 0 and the walk starts at the front. At the
  // close the product can reach n, hence the limit to n - 1.
  long estimate = long(n / 240) * long(c / 60);
  if (estimate >= n) estimate = n - 1;
  if (estimate < 0) estimate = 0;
  int i = static_cast<int>(estimate);
  auto time = [&s](int k) { return int(s.ticks[std::size_t(k)].time); };
  // The estimate only shortens the walk. If its tick is not later than `c` the answer lies at or
  // after it; otherwise the walk goes back, and may run off the front when `c` is before the first
  // tick.
  if (c >= time(i)) {
    for (; i < n; ++i) {
      if (time(i) == c) return i;
      if (time(i) > c) return i - 1;  // i > estimate here, so never before the first tick
    }
    return n - 1;
  }
  for (; i >= 0; --i)
    if (time(i) <= c) return i;
  return -1;
}

}  // namespace

namespace stock_ops {

chart_bar* get_chart_bars(stock_handle* stock, int period, date_stamp moment, int day_count, chart_info* info) {
  return get_chart_bars_with(stock, period, moment, day_count, info, bar_adjustment::calendar_switch);
}

chart_bar* get_chart_bars_with(stock_handle* stock, int period, date_stamp moment, int day_count, chart_info* info,
                               bar_adjustment choice) {
  if (info) *info = chart_info{};
  if (!stock) return nullptr;
  // No request under stocks_lock: a first pass reads only the files checked
  // within the check interval and notes the others (as missing, so that
  // nothing is kept from a copy that may be old); when it noted any, they
  // are brought side by side with the lock let go and the pass runs again.
  // (A caller that holds stocks_lock already keeps it over the fetch.)
  const market_data_access real = stock_access();
  market_data_access noting = real;
  std::vector<std::pair<std::string, std::string>> noted;
  noting.fetch = [&noted](const std::string& local_path, const std::string& relative_url) {
    if (data_file_at_hand(local_path)) return true;
    if (std::find(noted.begin(), noted.end(), std::make_pair(local_path, relative_url)) == noted.end())
      noted.emplace_back(local_path, relative_url);
    return false;
  };
  for (int pass = 0; pass < 2; ++pass) {
    if (info) *info = chart_info{};  // the answer is the last pass's
    {
      platform::recursive_guard stocks(the_module().stocks_lock);
      stock_data* data = stock->data.load();
      if (!data || !data->header.present) return nullptr;
      const bool last = pass == 1 || !real.fetch_all;
      const std::vector<chart_bar> bars = chart_bars_of(*data, period, moment, static_cast<unsigned>(day_count),
                                                        info, last ? real : noting, choice);
      if (last || noted.empty()) return new_buffer(bars.data(), bars.size());
    }
    real.fetch_all(noted);
  }
  return nullptr;
}

tick_record* get_ticks_until(stock_handle* stock, date_stamp moment, int* count) {
  if (count) *count = 0;
  if (!stock) return nullptr;
  platform::recursive_guard stocks(the_module().stocks_lock);
  stock_data* data = stock->data.load();
  if (!data || data->header.state != STOCK_READY) return nullptr;
  const int last = locate_tick(*data, trading_seconds_of(moment));
  if (last < 0) return nullptr;
  // Index to count: a last tick at 41 means 42 records. As locate_tick picks the last tick of a
  // shared second, that whole second is included.
  tick_record* buffer = new_buffer(data->ticks.data(), std::size_t(last) + 1);
  if (buffer && count) *count = last + 1;
  // The count stays 0 when the buffer could not be had, so it always matches the memory handed
  // out.
  return buffer;
}

bool get_quote(stock_handle* stock, book_block* book, quote_header* header) {
  if (book) *book = book_block{};
  if (header) *header = quote_header{};
  if (!stock || !book || !header) return false;
  const std::uint64_t started = platform::tick_count_ms();
  platform::recursive_guard stocks(the_module().stocks_lock);
  stock_data* data = stock->data.load();
  if (!data) return false;
  // These three are filled even when the answer is false, so a caller can tell a stock that is not
  // listed from one with no data at all.
  header->present = data->header.present;
  header->code = data->header.code;
  header->state = data->header.state;
  if (data->header.state != STOCK_READY) return false;
  *header = data->header;
  // Kept outside the stored header, so it has to be set after the header copy, which would
  // overwrite it.
  header->average_volume_per_minute = data->average_volume_per_minute;
  book->trade_now = data->trade_now;
  const tick_record* current = data->current_tick();
  // No current tick means the replay is before the first trade. The quote then counts only if
  // there are previous-day figures, and the book stays zero apart from trade_now.
  if (!current) {
    if (data->previous.open.is_zero()) return false;
  } else {
    book->tick = *current;
    // Changes are given only at the very second of a trade and only when an earlier tick exists to
    // compare with; otherwise they remain zero.
    if (data->trade_now == 1 && data->current > 0) {
      const tick_record& before = data->ticks[std::size_t(data->current - 1)];
      book->price_changed = current->price != before.price ? 1 : 0;
      book_changes(current->bids, before.bids, book->bid_changes);
      book_changes(current->asks, before.asks, book->ask_changes);
    }
  }
  platform::debug_trace("read_by_time %d ", elapsed_ms(started));
  return true;
}

void refresh_all_stock() {
  const std::uint64_t started = platform::tick_count_ms();
  date_stamp moment{};
  const bool known = replay_moment(&moment);  // asked before the lock: the clock is another module
  {
    platform::recursive_guard stocks(the_module().stocks_lock);
    // With no replay moment the quotes stay as they are; there is no fallback to the opening time
    // here, which would throw them back to the start of the day.
    if (known) {
      const int now = trading_seconds_of(moment);
      for (const auto& stock : the_module().stocks.loaded()) refresh_quote(*stock, now);
    }
  }
  platform::debug_trace("refresh_all_stock  %d", elapsed_ms(started));
}

stock_handle* get_stock_handle(const char* code) { return the_module().stocks.handle_of(code); }

void load_stock(stock_handle* stock) {
  if (!stock) return;
  // The handle's own text is the lookup key, so the loader finds this same handle again when it
  // stores the pointer.
  load_stock_data(stock->code, stock_access());  // points the handle at the listed stock
}

void free_all_fenshi_stock() {
  platform::debug_trace("free_all_fenshi_stock");
  database_module_state& m = the_module();
  // Same order as in the loader, loader_lock first; taking them the other way round could deadlock
  // with a load that is listing its stock.
  platform::recursive_guard loader(m.loader_lock);
  platform::recursive_guard stocks(m.stocks_lock);
  the_module().stocks.free_all();
  the_module().past_minutes.clear();
}

int get_float_shares(const char* code, date_stamp date) {
  // Looking up the handle also marks it as requested and makes one for a new text, but loads
  // nothing: a stock that is not loaded answers 0.
  stock_handle* handle = the_module().stocks.handle_of(code);
  if (!handle) return 0;
  platform::recursive_guard stocks(the_module().stocks_lock);
  stock_data* data = handle->data.load();
  return data ? float_shares_on(*data, date, stock_access()) : 0;
}

price3 get_price_now(int code) {
  const date_stamp moment = replay_moment_or_day_start();
  const int c = trading_seconds_of(moment);
  stock_handle* handle = the_module().stocks.handle_of(code_text(code).c_str());
  ensure_stock_loaded(handle);  // no lock held: this may load

  platform::recursive_guard stocks(the_module().stocks_lock);
  // Searched again by number under the lock, because the load may have failed or the stock may
  // have been freed since.
  if (const stock_data* data = the_module().stocks.find_loaded(code)) {
    const int i = tick_at_price_time(*data, c);
    if (i >= 0 && !data->ticks[std::size_t(i)].price.is_zero()) return data->ticks[std::size_t(i)].price;
  }
  chart_info info{};
  // Reached without a usable tick price; takes stocks_lock a second time, which works because it
  // is recursive. The newest daily bar's close serves instead, and a missing bar leaves the price
  // zero.
  chart_bar* bars = get_chart_bars(handle, PERIOD_DAY, moment, 1, &info);
  price3 price{};
  if (bars && info.count > 0) price = bars[info.count - 1].close;
  std::free(bars);
  return price;
}

int get_handle_state(stock_handle* stock) {
  // The flag is atomic and can be read without the lock; the data pointer's target cannot.
  if (!stock || stock->requested.load() == 0) return HANDLE_NEVER_REQUESTED;
  platform::recursive_guard stocks(the_module().stocks_lock);
  const stock_data* data = stock->data.load();
  if (!data) return HANDLE_NO_STOCK_DATA;
  if (data->header.state == STOCK_NOT_LISTED) return HANDLE_NOT_LISTED;
  if (data->header.state == STOCK_DATA_MISSING) return HANDLE_DATA_MISSING;
  return HANDLE_READY;
}

int get_adjacent_tick_time(stock_handle* stock, int which) {
  if (!stock) return 0;
  platform::recursive_guard stocks(the_module().stocks_lock);
  const stock_data* data = stock->data.load();
  if (!data) return 0;
  const int n = data->tick_count();
  if (which == 0) {
    // Neighbours are counted from the tick of the last refresh. Before the first trade the next
    // one is the first tick; on the last tick the closing time stands in. With six ticks, current
    // 4 gives tick 5 and current 5 gives the close.
    if (data->current < 0) return n > 0 ? int(data->ticks.front().time) : 0;
    if (data->current >= n - 1) return trading_close_seconds;
    return data->ticks[std::size_t(data->current + 1)].time;
  }
  if (which == 1) {
    // The first tick has no predecessor, and neither has a quote without a current tick; both
    // answer 0.
    if (data->current <= 0) return 0;
    return data->ticks[std::size_t(data->current - 1)].time;
  }
  return 0;
}

bool is_day_synthesized(date_stamp date, const char* code) {
  // No module lock: the mark is a file of its own, fetched under its path's
  // fetch lock (data_file_update.h).
  return code && day_is_synthesized(stock_access(), date.date_only(), code);
}

}  // namespace stock_ops
