#include "tools/market/market_generator.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "database/daily_record.h"
#include "database/market_data/data_file_path.h"
#include "database/date_limit_record.h"
#include "database/ex_record.h"
#include "database/five_minute_record.h"
#include "database/gb_record.h"
#include "platform/files.h"
#include "platform/program_path.h"
#include "signin/list_record.h"
#include "tools/market/bar_aggregation.h"
#include "tools/market/day_ticks.h"
#include "tools/market/exchange_calendar.h"
#include "tools/market/quick_pack.h"
#include "tools/market/sample_random.h"
#include "tools/market/tick_file_encoder.h"

namespace {

// Days from 1601-01-01 to 1970-01-01, and file time units.
constexpr std::uint64_t unix_epoch_as_file_time = 116444736000000000ull;
constexpr std::uint64_t file_time_per_second = 10000000ull;

template <class R>
std::vector<std::uint8_t> bytes_of(const std::vector<R>& records) {
  std::vector<std::uint8_t> out(records.size() * sizeof(R));
  if (!out.empty()) std::memcpy(out.data(), records.data(), out.size());
  return out;
}

struct writer {
  writer(const market_plan& p, const generator_settings& s, market_lookup m)
      : plan(p), settings(s), markets(std::move(m)) {}

  const market_plan& plan;
  const generator_settings& settings;
  market_lookup markets;
  std::atomic<std::uint64_t> files{0};
  std::atomic<std::uint64_t> bytes{0};
  std::mutex error_lock;
  std::string error;
  std::atomic<bool> failed{false};

  void fail(const std::string& why) {
    std::lock_guard<std::mutex> guard(error_lock);
    if (!failed.exchange(true)) error = why;
  }

  // Packs `content` into the file at `path` (its directory made on the way).
  void write_packed(const std::string& path, const std::vector<std::uint8_t>& content) {
    if (failed) return;
    std::vector<std::uint8_t> packed;
    if (!quick_pack(content, settings.packed_time, &packed)) return fail("cannot pack " + path);
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos) platform::create_directories(path.substr(0, slash));
    std::FILE* f = std::fopen(path.c_str(), "wbe");
    if (f == nullptr) return fail("cannot write " + path + ": " + std::strerror(errno));
    const bool ok = std::fwrite(packed.data(), 1, packed.size(), f) == packed.size();
    if (std::fclose(f) != 0 || !ok) return fail("cannot write " + path);
    files += 1;
    bytes += packed.size();
  }

  // The local path of a kind (which is the path in the output tree).
  std::string path_of(data_kind kind, day_date date, const stock_plan* s) {
    std::string local, relative;
    data_file_path(date.to_stamp(), s ? s->code_text.c_str() : nullptr, kind, markets, &local, &relative);
    return local;
  }

  // The daily bars of the weekdays before the calendar's first day, for a
  // stock trading from that day on: the newest closes at the first day's
  // reference price, so that a replay of the first day has its previous
  // close (and so its price band) as on any other day. Only daily bars: the
  // replay never reaches those days. A random stream of their own leaves
  // every other byte of the market as it was.
  void add_lead_in_bars(const stock_plan& s, std::map<unsigned, std::vector<daily_record>>* years) {
    if (s.first_day != 0 || plan.days.empty()) return;
    sample_random random(plan.options.seed ^ 0x6c656164u, static_cast<std::uint64_t>(s.code) + 1);
    std::vector<daily_record> lead;
    day_date date = plan.days.front();
    std::int64_t close = s.first_reference_cents;
    while (lead.size() < lead_in_days) {
      date = previous_calendar_day(date);
      if (weekday_of(date) == 0 || weekday_of(date) == 6) continue;
      const double move = s.volatility * random.normal();
      const std::int64_t open = std::max<std::int64_t>(1, std::llround(double(close) * (1.0 - move)));
      const std::int64_t high = std::max(open, close) + std::llround(double(close) * 0.004 * random.uniform());
      const std::int64_t low = std::max<std::int64_t>(1, std::min(open, close) - std::llround(double(close) * 0.004 * random.uniform()));
      bar_record bar{};
      bar.open = price3::from_cents(open);
      bar.close = price3::from_cents(close);
      bar.high = price3::from_cents(high);
      bar.low = price3::from_cents(low);
      bar.volume = std::llround((100.0 + random.uniform() * 100.0) * 1000.0 * s.activity) / 100 * 100;
      bar.amount = bar.volume * (open + close) / 2;
      lead.push_back(daily_record{date, bar});
      close = open;  // the day before closed where this one opened
    }
    for (auto it = lead.rbegin(); it != lead.rend(); ++it) (*years)[it->date.year].push_back(*it);
  }

  static constexpr std::size_t lead_in_days = 5;

  static day_date previous_calendar_day(day_date date) {
    if (date.day > 1) return day_date::make(date.year, date.month, date.day - 1u);
    if (date.month > 1) return day_date::make(date.year, date.month - 1u, unsigned(days_in_month(date.year, date.month - 1u)));
    return day_date::make(date.year - 1u, 12, 31);
  }

  void write_stock(const stock_plan& s) {
    sample_random random(plan.options.seed, static_cast<std::uint64_t>(s.code) + 1);
    std::map<unsigned, std::vector<daily_record>> years;
    add_lead_in_bars(s, &years);
    std::map<unsigned, std::vector<five_minute_record>> months;  // key year * 100 + month
    std::int64_t reference = s.first_reference_cents;
    auto action = s.actions.begin();
    auto suspended = s.suspended.begin();
    for (int d = s.first_day; d < static_cast<int>(plan.days.size()) && !failed; ++d) {
      const day_date date = plan.days[d];
      if (action != s.actions.end() && action->day == d) reference = ex_reference_cents(reference, *action++);
      if (suspended != s.suspended.end() && *suspended == d) {
        ++suspended;
        continue;
      }
      day_shape shape;
      shape.reference_cents = reference;
      shape.volatility = s.volatility;
      shape.activity = s.activity;
      shape.ticks_per_day = plan.options.ticks_per_day;
      shape.is_index = s.is_index();
      // Keep prices in a plausible band over long periods.
      if (!s.is_index()) shape.drift = reference < 300 ? 0.01 : reference > 20000 ? -0.01 : 0.0;
      const std::vector<tick_record> ticks = make_day_ticks(random, shape);
      write_packed(path_of(data_kind::fenbi, date, &s), encode_tick_file(ticks));

      years[date.year].push_back(daily_record{date, daily_bar_of(ticks, s.is_index())});
      five_minute_record m{};
      m.date = date;
      const auto bars = five_minute_bars_of(ticks, s.is_index());
      std::copy(bars.begin(), bars.end(), m.bars);
      months[date.year * 100u + date.month].push_back(m);
      reference = ticks.back().price.in_cents();
    }
    for (const auto& [year, records] : years)
      write_packed(path_of(data_kind::day, day_date::make(year, 1, 1), &s), bytes_of(records));
    for (const auto& [key, records] : months)
      write_packed(path_of(data_kind::m5, day_date::make(key / 100, key % 100, 1), &s), bytes_of(records));
    if (s.is_index()) return;

    std::vector<ex_record> ex;
    for (const corporate_action& a : s.actions) {
      // Applied in this order: first the dividend, then the bonus shares.
      if (a.dividend_cents > 0) ex.push_back(ex_record{plan.days[a.day].to_stamp(), {}, EX_SUBTRACT, {},
                                                       a.dividend_cents / 100.0});
      if (a.bonus_tenths > 0)
        ex.push_back(ex_record{plan.days[a.day].to_stamp(), {}, EX_DIVIDE, {}, 1.0 + a.bonus_tenths / 10.0});
    }
    write_packed(path_of(data_kind::ex, day_date{}, &s), bytes_of(ex));
    std::vector<gb_record> gb;
    for (auto it = s.capital.rbegin(); it != s.capital.rend(); ++it)  // newest first
      gb.push_back(gb_record{it->date.to_stamp(), {}, it->float_shares});
    write_packed(path_of(data_kind::gb, day_date{}, &s), bytes_of(gb));
  }

  void write_lists() {
    for (int market : {market_shanghai, market_shenzhen, market_index}) {
      std::vector<list_record> records;
      for (const stock_plan& s : plan.stocks) {
        if (s.market != market) continue;
        list_record r{};
        std::memcpy(r.code, s.code_text.data(), std::min(s.code_text.size(), sizeof r.code));
        std::memcpy(r.name, s.name.data(), std::min(s.name.size(), sizeof r.name - 1));
        records.push_back(r);
      }
      const char* name = market == market_shanghai ? "sh.txt" : market == market_shenzhen ? "sz.txt" : "zs.txt";
      const std::vector<std::uint8_t> content = bytes_of(records);
      write_packed(settings.out_root + "data/" + name, content);
      write_packed(settings.out_root + name, content);
    }
  }

  void write_market_files() {
    write_packed(path_of(data_kind::tl, day_date{}, nullptr), bytes_of(plan.days));
    std::vector<date_limit_record> limits;
    for (const stock_plan& s : plan.stocks) limits.push_back(date_limit_record{s.code, s.listing_date});
    write_packed(path_of(data_kind::date_limit, day_date{}, nullptr), bytes_of(limits));
    write_lists();
  }
};

}  // namespace

std::uint64_t default_packed_time(const market_plan& plan) {
  if (plan.days.empty()) return unix_epoch_as_file_time;
  const day_date last = plan.days.back();
  // Days since 1970 by counting forward: cheap for any plausible year.
  std::int64_t days = 0;
  for (unsigned y = 1970; y < last.year; ++y) days += (y % 4 == 0 && y % 100 != 0) || y % 400 == 0 ? 366 : 365;
  for (unsigned m = 1; m < last.month; ++m) days += days_in_month(last.year, m);
  days += last.day - 1;
  const std::int64_t seconds = days * 86400 + 10 * 3600;  // 18:00 in Beijing
  return unix_epoch_as_file_time + static_cast<std::uint64_t>(seconds) * file_time_per_second;
}

bool generate_market(const market_plan& plan, const generator_settings& settings, market_summary* summary,
                     std::string* error) {
  if (settings.out_root.empty() || settings.out_root.back() != '/' ||
      settings.out_root != platform::program_dir()) {
    *error = "the output root " + settings.out_root + " is not the program directory " + platform::program_dir();
    return false;
  }
  if (!platform::create_directories(settings.out_root + "data")) {
    *error = "cannot create " + settings.out_root + "data";
    return false;
  }
  std::map<std::int32_t, int> market_of;
  for (const stock_plan& s : plan.stocks) market_of[s.code] = s.market;
  writer w(plan, settings, [market_of](int code) {
    auto it = market_of.find(code);
    return it == market_of.end() ? 0 : it->second;
  });
  w.write_market_files();

  const int total = static_cast<int>(plan.stocks.size());
  std::atomic<int> next{0};
  std::atomic<int> done{0};
  std::mutex progress_lock;
  auto work = [&] {
    for (int i; !w.failed && (i = next.fetch_add(1)) < total;) {
      w.write_stock(plan.stocks[i]);
      const int finished = ++done;
      if (settings.progress) {
        std::lock_guard<std::mutex> guard(progress_lock);
        settings.progress(finished, total);
      }
    }
  };
  const int jobs = std::clamp(settings.jobs, 1, 64);
  std::vector<std::thread> threads;
  for (int j = 1; j < jobs; ++j) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();

  if (w.failed) {
    *error = w.error;
    return false;
  }
  summary->stocks = static_cast<int>(std::count_if(plan.stocks.begin(), plan.stocks.end(),
                                                   [](const stock_plan& s) { return !s.is_index(); }));
  summary->indexes = total - summary->stocks;
  summary->days = static_cast<int>(plan.days.size());
  summary->files = w.files;
  summary->bytes = w.bytes;
  return true;
}
