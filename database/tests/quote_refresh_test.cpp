// The running quote on stocks made in memory from small tick tables: the
// four refresh cases against a quote summed directly from the ticks, the
// tick search, the index rules and the adjacent tick times.
#include "database/stocks/quote_refresh.h"

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <random>

#include "database/module_state.h"
#include "database/stocks/stock_cache.h"
#include "database/stocks/stock_data.h"
#include "database/stocks/stock_operations.h"
#include "database/tests/stock_market_fixture.h"
#include "database/trading_seconds.h"

namespace {

using stock_fixture::tick;

// A ready stock of the replay day with these ticks and the five-minute
// bars they make.
stock_data ready_stock(const std::vector<tick_record>& ticks, const char* market = "sz") {
  stock_data s;
  s.header.present = 1;
  s.header.code = 1;
  s.header.state = STOCK_READY;
  std::snprintf(s.market, sizeof s.market, "%s", market);
  s.ticks = ticks;
  const five_minute_record bars = stock_fixture::five_minute_bars_of(day_date::make(2009, 3, 2), ticks);
  s.five_minute_bars.assign(std::begin(bars.bars), std::end(bars.bars));
  s.header.previous_close = price3::make(10, 0);
  s.header.float_shares = 5000;
  return s;
}

void set_previous_day(stock_data& s) {
  s.previous.open = price3::make(9, 80);
  s.previous.close = price3::make(10, 0);
  s.previous.high = price3::make(10, 20);
  s.previous.low = price3::make(9, 70);
  s.previous.volume = 123456;
  s.previous.amount = 987654321;
  s.previous.change = 20;
  s.previous.change_ratio = 0.02f;
  s.header.previous_close = s.previous.close;
}

// The quote at `now` summed directly over every tick at or before it.
struct expected_quote {
  std::int64_t volume = 0, amount = 0;
  price3 open{}, high{}, low{}, last{};
  std::int32_t outer = 0, inner = 0, ticks_so_far = 0;
};

expected_quote sum_up_to(const stock_data& s, int now) {
  expected_quote q;
  for (const tick_record& t : s.ticks) {
    if (int(t.time) > now) break;
    if (q.ticks_so_far == 0) q.open = q.high = q.low = t.price;
    q.high = std::max(q.high, t.price);
    q.low = std::min(q.low, t.price);
    q.last = t.price;
    q.volume += t.volume;
    q.amount += quote_amount_of(t, s.is_index());
    if (t.direction == 'B' || t.direction == 'b') q.outer += t.volume;
    if (t.direction == 'S' || t.direction == 's') q.inner += t.volume;
    ++q.ticks_so_far;
  }
  return q;
}

void expect_quote(const stock_data& s, const expected_quote& q) {
  const quote_header& h = s.header;
  EXPECT_EQ(+h.volume, +q.volume);
  EXPECT_EQ(+h.amount, +q.amount);
  EXPECT_EQ(h.open, q.open);
  EXPECT_EQ(h.high, q.high);
  EXPECT_EQ(h.low, q.low);
  EXPECT_EQ(h.last, q.last);
  EXPECT_EQ(+h.outer_volume, q.outer);
  EXPECT_EQ(+h.inner_volume, q.inner);
  EXPECT_EQ(+h.ticks_so_far, +q.ticks_so_far);
}

// A day with a trade every `step` seconds (no two in one second), prices
// wandering around 10 yuan, every third trade seller-initiated.
std::vector<tick_record> busy_day(int step, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<tick_record> ticks;
  std::int64_t cents = 1000;
  for (int t = 7; t < 14400; t += step) {
    cents = std::clamp<std::int64_t>(cents + int(random() % 5) - 2, 900, 1100);
    ticks.push_back(tick(t, cents, 100 * int(1 + random() % 9), ticks.size() % 3 == 2 ? 'S' : 'B'));
  }
  ticks.push_back(tick(14400, cents, 500, 'B'));  // the closing trade
  return ticks;
}

TEST(quote_refresh, before_the_first_trade_the_quote_shows_the_previous_day) {
  stock_data s = ready_stock({tick(60, 1010, 100), tick(120, 1020, 200)});
  set_previous_day(s);
  EXPECT_EQ(refresh_quote(s, 30), 0);
  const quote_header& h = s.header;
  EXPECT_EQ(h.last, price3::make(10, 0));
  EXPECT_EQ(h.open, price3::make(9, 80));
  EXPECT_EQ(h.high, price3::make(10, 20));
  EXPECT_EQ(h.low, price3::make(9, 70));
  EXPECT_EQ(+h.volume, 123456);
  EXPECT_EQ(+h.amount, 987654321);
  EXPECT_EQ(+h.change, 20);
  EXPECT_FLOAT_EQ(+h.change_ratio, 0.02f);
  EXPECT_FLOAT_EQ(+h.amplitude, 50.0f / 980.0f);
  EXPECT_EQ(+h.ticks_so_far, 0);
  EXPECT_EQ(s.current, -1);

  stock_data without = ready_stock({tick(60, 1010, 100)});
  EXPECT_EQ(refresh_quote(without, 30), 0);
  EXPECT_TRUE(without.header.last.is_zero());
}

TEST(quote_refresh, at_the_first_trade_open_high_low_and_last_are_its_price) {
  stock_data s = ready_stock({tick(60, 1012, 300, 'S'), tick(120, 1020, 200)});
  set_previous_day(s);
  EXPECT_EQ(refresh_quote(s, 60), 1);
  const quote_header& h = s.header;
  for (price3 p : {h.open, h.high, h.low, h.last}) EXPECT_EQ(p, price3::make(10, 12));
  EXPECT_EQ(+h.volume, 300);
  EXPECT_EQ(+h.amount, 1012 * 300 * 100);
  EXPECT_EQ(+h.inner_volume, 300);
  EXPECT_EQ(+h.outer_volume, 0);
  EXPECT_EQ(+h.change, 12);
  EXPECT_FLOAT_EQ(+h.change_ratio, 12.0f / 1000.0f);
  EXPECT_EQ(+h.ticks_so_far, 1);
  EXPECT_EQ(s.trade_now, 1);
  EXPECT_FLOAT_EQ(+h.turnover, 300.0f / 5000.0f * 0.01f);
}

TEST(quote_refresh, a_jump_from_ten_to_seven_past_ten_uses_seven_bars_and_the_ticks_after_five_past) {
  stock_data s = ready_stock(busy_day(4, 7));
  const int ten = trading_seconds_of(10, 0, 0), five_past = trading_seconds_of(10, 5, 0);
  const int jump = trading_seconds_of(10, 7, 30);
  ASSERT_EQ(refresh_quote(s, ten), 1);
  expect_quote(s, sum_up_to(s, ten));
  const expected_quote truth = sum_up_to(s, jump);
  // Marks that show which part was read: bars 0-6 add 1 share each; a later
  // bar or a tick before 10:05:00 would add a million.
  for (std::size_t i = 0; i < s.five_minute_bars.size(); ++i) s.five_minute_bars[i].volume += i < 7 ? 1 : 1000000;
  for (tick_record& t : s.ticks)
    if (int(t.time) < five_past) t.volume += 1000000;
  ASSERT_EQ(refresh_quote(s, jump), 1);
  EXPECT_EQ(+s.header.volume, +truth.volume + 7);
  EXPECT_EQ(s.header.last, truth.last);
  EXPECT_EQ(+s.header.ticks_so_far, +truth.ticks_so_far);
  const tick_record& at = s.ticks[std::size_t(s.current)];
  EXPECT_LE(int(+at.time), jump);
  EXPECT_GE(at.price, s.header.low);
  EXPECT_LE(at.price, s.header.high);
}

// A day at full density: a snapshot about every 3 seconds, some 4,800 in
// all, about one in five sharing its second with the one before.
std::vector<tick_record> dense_day(unsigned seed) {
  std::mt19937 random(seed);
  std::vector<tick_record> ticks;
  std::int64_t cents = 1000;
  for (int t = 1; t < 14400;) {
    cents = std::clamp<std::int64_t>(cents + int(random() % 5) - 2, 900, 1100);
    ticks.push_back(tick(t, cents, 100 * int(1 + random() % 9), random() % 3 == 0 ? 'S' : 'B'));
    if (random() % 5 != 0) t += 1 + int(random() % 5);
  }
  ticks.push_back(tick(14400, cents, 500, 'B'));
  return ticks;
}

TEST(quote_refresh, a_dense_day_stepped_second_by_second_gives_the_quotes_of_a_recomputation) {
  const std::vector<tick_record> ticks = dense_day(5);
  std::size_t shared = 0;
  for (std::size_t i = 1; i < ticks.size(); ++i) shared += ticks[i].time == ticks[i - 1].time;
  ASSERT_GT(ticks.size(), 4000u);
  ASSERT_GT(shared * 10, ticks.size());  // same-second ticks are common
  stock_data stepped = ready_stock(ticks);
  set_previous_day(stepped);
  for (int now = 0; now <= 14400; ++now) {
    refresh_quote(stepped, now);
    // The recomputation: a stock that has not been refreshed before.
    stock_data fresh = ready_stock(ticks);
    set_previous_day(fresh);
    refresh_quote(fresh, now);
    quote_header a = stepped.header, b = fresh.header;
    // The five-minute speed of a one-trade step keeps its own window rule.
    a.speed = b.speed = 0;
    if (std::memcmp(&a, &b, sizeof a) != 0 || stepped.current != fresh.current) {
      ADD_FAILURE() << "at " << now;
      expect_quote(stepped, sum_up_to(stepped, now));
      break;
    }
  }
}

TEST(quote_refresh, stepping_second_by_second_matches_the_ticks_summed_directly) {
  stock_data s = ready_stock(busy_day(3, 11));
  set_previous_day(s);
  expected_quote q;  // the ticks up to `now`, summed as the replay moves
  std::size_t next = 0;
  for (int now = -10; now <= 14400; ++now) {
    refresh_quote(s, now);
    for (; next < s.ticks.size() && int(s.ticks[next].time) <= now; ++next) {
      const tick_record& t = s.ticks[next];
      if (q.ticks_so_far++ == 0) q.open = q.high = q.low = t.price;
      q.high = std::max(q.high, t.price);
      q.low = std::min(q.low, t.price);
      q.last = t.price;
      q.volume += t.volume;
      q.amount += quote_amount_of(t, false);
      (t.direction == 'S' ? q.inner : q.outer) += t.volume;
    }
    if (now < 7) continue;  // before the first trade: the previous day's figures
    if (s.header.volume != q.volume || s.header.last != q.last || s.header.high != q.high ||
        s.header.low != q.low || s.header.outer_volume != q.outer || s.header.amount != q.amount) {
      ADD_FAILURE() << "at " << now;
      expect_quote(s, q);
      break;
    }
  }
  // The same second again recomputes to the same quote.
  EXPECT_EQ(refresh_quote(s, 14400), 1);
  expect_quote(s, sum_up_to(s, 14400));

  // Past the last trade of a day that ends early nothing changes.
  stock_data early = ready_stock({tick(100, 1000, 100), tick(14000, 1010, 100)});
  EXPECT_EQ(refresh_quote(early, 14000), 1);
  EXPECT_EQ(refresh_quote(early, 14001), 0);
  EXPECT_EQ(+early.header.ticks_so_far, 2);
  EXPECT_EQ(early.trade_now, 0);
}

TEST(quote_refresh, jumps_forward_and_back_recompute_to_the_ticks_summed_directly) {
  stock_data s = ready_stock(busy_day(5, 3));
  set_previous_day(s);
  std::mt19937 random(5);
  for (int i = 0; i < 300; ++i) {
    const int now = int(random() % 14500) - 50;
    SCOPED_TRACE(now);
    const int result = refresh_quote(s, now);
    if (now < 7) {
      EXPECT_EQ(s.header.last, price3::make(10, 0));  // reset to the previous day
      EXPECT_EQ(+s.header.ticks_so_far, 0);
      continue;
    }
    EXPECT_GE(result, 0);
    expect_quote(s, sum_up_to(s, now));
    EXPECT_EQ(s.trade_now, int(+s.ticks[std::size_t(s.current)].time) == now ? 1 : 0);
  }
}

TEST(quote_refresh, a_jump_without_stored_bars_sums_the_ticks) {
  stock_data s = ready_stock(busy_day(6, 9));
  s.five_minute_bars.resize(10);  // the file has only the first ten intervals
  for (int now : {100, 2999, 3000, 9000, 14400}) {
    SCOPED_TRACE(now);
    s.current = -1;
    refresh_quote(s, now);
    expect_quote(s, sum_up_to(s, now));
  }
  s.five_minute_bars.clear();
  s.current = -1;
  refresh_quote(s, 12345);
  expect_quote(s, sum_up_to(s, 12345));
}

TEST(quote_refresh, an_index_keeps_its_turnover_and_counts_amount_by_volume) {
  stock_data s = ready_stock({tick(60, 300000, 100), tick(61, 300100, 200)}, "zs");
  s.header.turnover = 1.5f;
  refresh_quote(s, 60);
  refresh_quote(s, 61);
  EXPECT_FLOAT_EQ(+s.header.turnover, 1.5f);
  EXPECT_EQ(+s.header.amount, 300 * 10000);
  stock_data stock = ready_stock({tick(60, 1000, 100)}, "sh");
  refresh_quote(stock, 60);
  EXPECT_FLOAT_EQ(+stock.header.turnover, 100.0f / 5000.0f * 0.01f);
}

TEST(quote_refresh, a_stock_that_is_not_ready_is_left_alone) {
  for (int state : {STOCK_DATA_MISSING, STOCK_NOT_LISTED}) {
    stock_data s = ready_stock({tick(60, 1000, 100)});
    s.header.state = state;
    EXPECT_EQ(refresh_quote(s, 60), -1);
    EXPECT_EQ(+s.header.volume, 0);
    EXPECT_EQ(locate_tick(s, 60), -1);
  }
  stock_data absent = ready_stock({tick(60, 1000, 100)});
  absent.header.present = 0;
  EXPECT_EQ(refresh_quote(absent, 60), -1);
}

TEST(quote_refresh, five_minute_speed_compares_with_the_tick_five_minutes_back) {
  stock_data s = ready_stock({tick(0, 1000, 100), tick(200, 1010, 100), tick(400, 1050, 100), tick(700, 1100, 100)});
  refresh_quote(s, 0);
  EXPECT_FLOAT_EQ(+s.header.speed, 0.0f);
  refresh_quote(s, 200);
  EXPECT_FLOAT_EQ(+s.header.speed, 10.0f / 1000.0f);  // back tick: the first
  refresh_quote(s, 400);  // minute 6 against minute 0 (> 5 min apart): on to the tick at 200
  EXPECT_FLOAT_EQ(+s.header.speed, 40.0f / 1010.0f);
  refresh_quote(s, 700);  // minute 11 against minute 3: on to the tick at 400 (minute 6, 5 min apart)
  EXPECT_FLOAT_EQ(+s.header.speed, 50.0f / 1050.0f);
  s.current = -1;
  refresh_quote(s, 699);  // recomputed: the latest tick at least 300 s before the one at 400 is the first
  EXPECT_FLOAT_EQ(+s.header.speed, 50.0f / 1000.0f);
}

TEST(locate_tick, answers_the_last_tick_at_or_before_the_time) {
  stock_data s = ready_stock({tick(100, 1000, 1), tick(200, 1001, 1), tick(200, 1002, 1), tick(300, 1003, 1)});
  struct locate_case {
    int t, index;
  };
  const locate_case cases[] = {{99, -1}, {100, 0}, {150, 0}, {199, 0}, {200, 2}, {250, 2}, {300, 3}, {14400, 3}};
  for (const locate_case& c : cases) EXPECT_EQ(locate_tick(s, c.t), c.index) << "t = " << c.t;
  stock_data empty = ready_stock({});
  EXPECT_EQ(locate_tick(empty, 100), -1);
}

TEST(adjacent_tick_time, next_and_previous_around_the_current_tick) {
  stock_handle* handle = stock_ops::get_stock_handle("000011");
  auto owned = std::make_unique<stock_data>(ready_stock({tick(100, 1000, 1), tick(200, 1001, 1), tick(300, 1002, 1)}));
  owned->header.code = 11;
  stock_data* s = owned.get();
  {
    database_module_state& m = the_module();
    platform::recursive_guard loader(m.loader_lock);
    platform::recursive_guard stocks(m.stocks_lock);
    the_module().stocks.add_loaded(std::move(owned));
    handle->data = s;
  }
  struct adjacent_case {
    int refresh_to, which, answer;
  };
  const adjacent_case cases[] = {{-1, 0, 100}, {-1, 1, 0},   {100, 0, 200}, {100, 1, 0}, {200, 0, 300},
                                 {200, 1, 100}, {300, 0, 14400}, {300, 1, 200}, {300, 2, 0}};
  for (const adjacent_case& c : cases) {
    s->current = -1;
    if (c.refresh_to >= 0) refresh_quote(*s, c.refresh_to);
    EXPECT_EQ(stock_ops::get_adjacent_tick_time(handle, c.which), c.answer)
        << "at " << c.refresh_to << " which " << c.which;
  }
  stock_ops::free_all_fenshi_stock();
  EXPECT_EQ(stock_ops::get_adjacent_tick_time(handle, 0), 0);
}

}  // namespace
