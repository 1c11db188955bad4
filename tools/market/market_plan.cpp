/*
 * Decides everything about the market except its prices, and holds the price rules that go with
 * it. The plan is built in passes: the calendar, the stocks' codes and characters, then their
 * listings, suspensions, actions and share capital, and the indexes last. All passes draw from one
 * random sequence, so adding, removing or reordering a draw changes what follows it for the same
 * seed. Within a stock the order matters as well, since each step picks days that fit those chosen
 * before it.
 */
#include "tools/market/market_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "support/code_text.h"
#include "tools/market/exchange_calendar.h"
#include "tools/market/invented_names.h"
#include "tools/market/sample_random.h"

namespace {

// A dividend whose yuan value the clients turn back into the same cents
// (they truncate operand * 100): 0.29 * 100 is 28.999..., so 29 is avoided.
bool dividend_survives_truncation(int cents) {
  const double yuan = cents / 100.0;
  // This must stay the same calculation as the dividend step in ex_reference_cents. The cast
  // truncates toward zero, so 29 gives -28 and is rejected, while 50 gives exactly -50.
  return static_cast<std::int64_t>(yuan * -100) == -cents;
}

day_date random_date_before(sample_random& random, day_date limit) {
  // With a limit in 2010 the year falls between 1991 and 2008, well before the calendar starts.
  const unsigned year = static_cast<unsigned>(random.between(1991, std::max<int>(1992, limit.year - 1) - 1));
  const unsigned month = static_cast<unsigned>(random.between(1, 12));
  // Stopping at 28 gives a valid date in every month.
  const unsigned day = static_cast<unsigned>(random.between(1, 28));
  return day_date::make(year, month, day);
}

// Float shares from the first day with data on; bonus shares raise them on
// their ex-date, and now and then restricted shares become tradable.
void plan_capital(sample_random& random, const market_plan& plan, stock_plan* s) {
  struct change {
    int day;
    int bonus_tenths;
    bool unlock;
  };
  std::vector<change> changes;
  for (const corporate_action& a : s->actions)
    if (a.bonus_tenths > 0) changes.push_back({a.day, a.bonus_tenths, false});
  const int days = static_cast<int>(plan.days.size());
  if (days > 20 && random.chance(0.3))
    changes.push_back({static_cast<int>(random.between(std::max(s->first_day + 1, 10), days - 1)), 0, true});
  // Bonuses were added before the unlock, and a stable sort keeps them first on a shared day, so
  // the unlocked shares aren't multiplied. With 10000 shares, a bonus of 3 and 1000 unlocked, the
  // result is 13000 + 1000 = 14000, not 14300.
  std::stable_sort(changes.begin(), changes.end(), [](const change& a, const change& b) { return a.day < b.day; });

  std::int32_t shares = static_cast<std::int32_t>(random.between(5000, 300000));  // 50 million to 3 billion
  // Fixed from the starting capital, a tenth to a quarter of it, whatever bonuses come before the
  // unlock.
  const std::int32_t unlocked = shares / static_cast<std::int32_t>(random.between(4, 10));
  s->capital.push_back({s->first_day > 0 ? plan.days[s->first_day] : s->listing_date, shares});
  for (const change& c : changes) {
    if (c.bonus_tenths > 0) shares = static_cast<std::int32_t>(std::int64_t(shares) * (10 + c.bonus_tenths) / 10);
    if (c.unlock) shares += unlocked;
    // Two changes on one day are merged, so that each date has a single entry holding the final
    // count.
    if (s->capital.back().date == plan.days[c.day])
      s->capital.back().float_shares = shares;
    else
      s->capital.push_back({plan.days[c.day], shares});
  }
}

corporate_action random_action(sample_random& random, int day) {
  corporate_action a;
  a.day = day;
  const int kind = static_cast<int>(random.between(0, 2));  // 0 cash, 1 bonus, 2 both
  if (kind != 1) {
    // Draws again until the amount survives the clients' truncation, so the written dividend and
    // the simulated price drop agree.
    do a.dividend_cents = static_cast<int>(random.between(3, 60));
    while (!dividend_survives_truncation(a.dividend_cents));
  }
  if (kind != 0) {
    static const int tenths[] = {2, 3, 5, 10};
    a.bonus_tenths = tenths[random.between(0, 3)];
  }
  return a;
}

}  // namespace

// Seed and start date are left alone, and an unknown name changes nothing.
bool market_size_preset(const std::string& name, market_options* options) {
  if (name == "tiny") {
    options->stocks = 3;
    options->days = 10;
    options->ticks_per_day = full_density_ticks_per_day;
  } else if (name == "small") {
    options->stocks = 20;
    options->days = 60;
    options->ticks_per_day = full_density_ticks_per_day;
  } else if (name == "large") {
    options->stocks = 300;
    options->days = 250;
    options->ticks_per_day = large_ticks_per_day;
  } else {
    return false;
  }
  options->indexes = 2;
  return true;
}

// From a close of 1000 with a 50 cent dividend and 3 bonus shares per 10: 1000 - 50 = 950, and 950
// / 1.3 = 730.77 is cut to 730. The result is at least 1 cent, even when the dividend exceeds the
// price.
std::int64_t ex_reference_cents(std::int64_t previous_close_cents, const corporate_action& action) {
  std::int64_t v = previous_close_cents;
  if (action.dividend_cents > 0) v += static_cast<std::int64_t>((action.dividend_cents / 100.0) * -100);
  if (action.bonus_tenths > 0) v = static_cast<std::int64_t>(v / (1.0 + action.bonus_tenths / 10.0));
  return std::max<std::int64_t>(v, 1);
}

// Adding 50 before dividing rounds half a cent up: a reference of 1005 gives 1105.5 and 904.5, so
// limits of 1106 and 905.
std::int64_t limit_up_cents(std::int64_t reference_cents) { return (reference_cents * 110 + 50) / 100; }
std::int64_t limit_down_cents(std::int64_t reference_cents) { return (reference_cents * 90 + 50) / 100; }

market_plan make_market_plan(const market_options& options) {
  market_plan plan;
  plan.options = options;
  plan.days = trading_days_from(options.start, options.days);
  const int days = static_cast<int>(plan.days.size());
  sample_random random(options.seed, 0);
  std::set<std::string> names;

  // Codes: increasing with small random gaps inside each board.
  const int shanghai = (options.stocks + 1) / 2;
  // A Shanghai code is used before its counter moves, so the first is 600000; the Shenzhen counter
  // moves first, so code 0 is never given out.
  std::int32_t next_sh = 600000, next_sz = 0;
  for (int i = 0; i < options.stocks; ++i) {
    stock_plan s;
    if (i < shanghai) {
      s.code = next_sh;
      next_sh += static_cast<std::int32_t>(random.between(1, 8));
      s.market = market_shanghai;
    } else {
      next_sz += static_cast<std::int32_t>(random.between(1, 6));
      s.code = next_sz;
      s.market = market_shenzhen;
    }
    s.code_text = code_text(s.code);
    s.name = invent_stock_name(random, &names);
    s.first_reference_cents = random.between(300, 4000);
    s.volatility = 0.012 + random.uniform() * 0.02;
    s.activity = 0.5 + random.uniform();
    plan.stocks.push_back(s);
  }

  // Listings, suspensions, corporate actions: one of each is guaranteed
  // (stocks 0, 1 and 2) when the market is big enough, the rest by chance.
  const int n = static_cast<int>(plan.stocks.size());
  for (int i = 0; i < n; ++i) {
    stock_plan& s = plan.stocks[i];
    // The chance is drawn only when the conditions before it hold, so stocks 0 to 2 and short
    // calendars use up no random number here.
    const bool listed_inside = days >= 6 && (i == 1 || (i >= 3 && random.chance(0.12)));
    if (listed_inside) {
      s.first_day = static_cast<int>(random.between(1, std::max(1, days / 3)));
      s.listing_date = plan.days[s.first_day];
    } else {
      s.listing_date = random_date_before(random, plan.days.front());
    }
    const bool suspended = days >= 6 && (i == 2 || (i >= 3 && random.chance(0.2)));
    if (suspended) {
      // The set drops repeated days and sorts the rest, as the generator's single forward walk
      // requires. A repeat can leave fewer days than count.
      std::set<int> chosen;
      const int count = i == 2 ? 1 : static_cast<int>(random.between(1, std::max(1, days / 50)));
      // The first day with data and the calendar's last day are kept out of the range, so both are
      // traded.
      for (int k = 0; k < count; ++k) chosen.insert(static_cast<int>(random.between(s.first_day + 1, days - 2)));
      s.suspended.assign(chosen.begin(), chosen.end());
    }
    const bool acts = days >= 6 && (i == 0 || (i >= 3 && random.chance(0.4)));
    if (acts) {
      int day = i == 0 ? days / 2 : static_cast<int>(random.between(s.first_day + 2, days - 1));
      // Moves the ex-date on until neither it nor the day before is suspended, so the price step
      // shows between two adjacent trading days. With day 5 suspended, a draw of 5 moves to 6 and
      // then 7. Past the end it goes back to first_day + 2.
      while (std::find(s.suspended.begin(), s.suspended.end(), day) != s.suspended.end() ||
             std::find(s.suspended.begin(), s.suspended.end(), day - 1) != s.suspended.end())
        day = day + 1 < days ? day + 1 : s.first_day + 2;
      corporate_action a = random_action(random, day);
      if (i == 0 && a.bonus_tenths == 0) a.bonus_tenths = 3;  // a move no daily limit could make
      s.actions.push_back(a);
    }
    // Must come last, as it reads the first day, the listing date and the actions set above.
    plan_capital(random, plan, &s);
  }

  // The clamp keeps i inside the table of three codes. Indexes start on day 0 and get no
  // suspensions, actions or capital.
  for (int i = 0; i < std::clamp(options.indexes, 0, 3); ++i) {
    static const std::int32_t codes[] = {999999, 399001, 399005};
    stock_plan s;
    s.code = codes[i];
    s.code_text = code_text(s.code);
    s.market = market_index;
    s.name = index_name(i);
    s.listing_date = day_date::make(1991, 7, 15);
    s.first_reference_cents = random.between(250000, 350000);  // about 3000 points
    s.volatility = 0.012;
    s.activity = 1.0;
    plan.stocks.push_back(s);
  }
  return plan;
}
