/*
 * Builds small market records in memory and writes them as packed files for tests. Trades made by
 * tick feed two paths: tick_file lays them out as bytes, while five_minute_bars_of and
 * daily_bar_of sum them through add_trade, so bars and tick files made from one list agree. The
 * writer methods turn records into bytes, and write packs them and stores them at the path that
 * data_file_path gives. Packed results are shared by the writers of the process, under a lock.
 */
#include "database/tests/stock_market_fixture.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

#include "database/market_data/data_file_path.h"
#include "database/stocks/weekly_bars.h"
#include "support/packed_file.h"

namespace stock_fixture {

namespace {

// Appends the low `width` bytes of the value, lowest byte first: 0x0102 with width 2 gives 02 01.
// Higher bytes are dropped, so the width must fit the field.
void put(std::vector<std::uint8_t>* out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out->push_back(std::uint8_t(value >> (8 * i)));
}

// A zero high or low means "not set yet", so the first price fills both and later ones only widen
// the range.
void fold(bar_record& bar, price3 price) {
  if (bar.high.is_zero() || price > bar.high) bar.high = price;
  if (bar.low.is_zero() || price < bar.low) bar.low = price;
}

// Ticks must come in time order, since the first sets the open and the latest one the close. The
// amount grows in cents: 100 shares at 10.00 add 1000 * 100 = 100000.
void add_trade(bar_record& bar, const tick_record& t) {
  if (bar.open.is_zero()) bar.open = t.price;
  bar.close = t.price;
  fold(bar, t.price);
  bar.volume += t.volume;
  bar.amount += t.price.in_cents() * t.volume;
}

}  // namespace

tick_record tick(int time, std::int64_t cents, std::int32_t volume, char direction, int book_shift) {
  tick_record t{};
  t.time = static_cast<std::uint16_t>(time);
  t.price = price3::from_cents(cents);
  t.volume = volume;
  t.direction = static_cast<std::uint8_t>(direction);
  // For 1000 cents the asks run 1001 to 1005 and the bids 1000 down to 996, with volumes 100 to
  // 500 on both sides before the shift.
  for (int i = 0; i < 5; ++i) {
    t.asks[i].price = price3::from_cents(cents + 1 + i);
    t.asks[i].volume = (i + 1) * 100 + book_shift;
    t.bids[i].price = price3::from_cents(cents - i);
    t.bids[i].volume = (i + 1) * 100 + book_shift;
  }
  return t;
}

std::vector<std::uint8_t> tick_file(const std::vector<tick_record>& ticks) {
  // The header is 26 bytes: six fixed ones, then a width of 4 for each of the 20 book fields. The
  // widths must match the put calls below, which write 90 bytes per tick.
  std::vector<std::uint8_t> out = {0x99, 0xff, 2, 1, 4, 1};
  for (int i = 0; i < 20; ++i) out.push_back(4);
  for (const tick_record& t : ticks) {
    put(&out, t.time, 2);
    put(&out, t.price.yuan, 2);
    put(&out, t.price.cents, 1);
    put(&out, std::uint32_t(t.volume), 4);
    put(&out, t.direction, 1);
    // The book goes out by column: ask prices, bid prices, ask volumes, bid volumes. Mixing price
    // and volume level by level would change the format.
    for (const book_level& l : t.asks) put(&out, std::uint64_t(l.price.in_cents()), 4);
    for (const book_level& l : t.bids) put(&out, std::uint64_t(l.price.in_cents()), 4);
    for (const book_level& l : t.asks) put(&out, std::uint32_t(l.volume), 4);
    for (const book_level& l : t.bids) put(&out, std::uint32_t(l.volume), 4);
  }
  return out;
}

five_minute_record five_minute_bars_of(day_date date, const std::vector<tick_record>& ticks) {
  five_minute_record r{};
  r.date = date;
  // A trade at 14400 (15:00:00) would give index 48, past the last bar. Capped to 14399, it lands
  // in bar 47.
  for (const tick_record& t : ticks) add_trade(r.bars[std::min(int(t.time), 14399) / 300], t);
  return r;
}

daily_record daily_bar_of(day_date date, const std::vector<tick_record>& ticks) {
  daily_record r{};
  r.date = date;
  for (const tick_record& t : ticks) add_trade(r.bar, t);
  return r;
}

// Prices are in cents and stored as given; nothing checks that high and low enclose open and
// close.
daily_record daily(day_date date, std::int64_t open, std::int64_t close, std::int64_t high, std::int64_t low,
                   std::int64_t volume, std::int64_t amount) {
  daily_record r{};
  r.date = date;
  r.bar.open = price3::from_cents(open);
  r.bar.close = price3::from_cents(close);
  r.bar.high = price3::from_cents(high);
  r.bar.low = price3::from_cents(low);
  r.bar.volume = volume;
  r.bar.amount = amount;
  return r;
}

// Walks day numbers, so month and year ends need no special case. The list is empty when `first`
// is after `last`, and public holidays stay in.
std::vector<day_date> weekdays(day_date first, day_date last) {
  std::vector<day_date> days;
  long from = days_from_civil(first.year, first.month, first.day);
  const long to = days_from_civil(last.year, last.month, last.day);
  for (; from <= to; ++from) {
    // civil_from_days (Howard Hinnant).
    const long z = from + 719468;
    // Years are counted from 1 March, which puts the leap day last, in eras of 400 years or 146097
    // days. The z < 0 branch makes the division round down. Day 14610 gives z = 734078, era 5, doe
    // 3593, yoe 9, doy 306, mp 10, and so 2010-01-01.
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March year begun before them, hence the extra 1: 9 + 2000
    // + 1 = 2010.
    const unsigned y = static_cast<unsigned>(long(yoe) + era * 400 + (m <= 2));
    const day_date day = day_date::make(y, m, d);
    const int w = weekday_of(day.to_stamp());
    // 0 is Sunday and 6 is Saturday.
    if (w != 0 && w != 6) days.push_back(day);
  }
  return days;
}

std::string writer::path(int kind, const char* code, day_date date) const {
  std::string local;
  data_file_path(date.to_stamp(), code, data_kind(kind), market_, &local, nullptr);
  return local;
}

// Packing is slow (the coder's default dictionary), and tests write the same
// files again and again: each content is packed once per process.
static bool packed_once(const std::uint8_t* content, std::size_t size, std::vector<std::uint8_t>* packed) {
  static std::mutex lock;
  static std::map<std::vector<std::uint8_t>, std::vector<std::uint8_t>> made;
  // The whole content is the key, so two different files can never share a packed result.
  std::vector<std::uint8_t> key(content, content + size);
  std::lock_guard<std::mutex> guard(lock);
  auto found = made.find(key);
  if (found == made.end()) {
    std::vector<std::uint8_t> out;
    // A failed packing stores nothing, so the next call with this content tries again.
    if (!pack_content(content, size, 130000000000000000ull, &out)) return false;
    found = made.emplace(std::move(key), std::move(out)).first;
  }
  *packed = found->second;
  return true;
}

// A packing failure returns before the file is opened, so an existing file keeps its content.
// Otherwise the old content is replaced, and the directory must exist, as ofstream creates none.
bool writer::write(int kind, const char* code, day_date date, const std::uint8_t* content, std::size_t size) const {
  std::vector<std::uint8_t> packed;
  if (!packed_once(content, size, &packed)) return false;
  std::ofstream out(path(kind, code, date), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(packed.data()), std::streamsize(packed.size()));
  return bool(out);
}

bool writer::ticks(const char* code, day_date date, const std::vector<tick_record>& ticks) const {
  return raw_ticks(code, date, tick_file(ticks));
}

// Takes the bytes unchecked, so a test can also store a tick file that tick_file would not
// produce.
bool writer::raw_ticks(const char* code, day_date date, const std::vector<std::uint8_t>& content) const {
  return write(int(data_kind::fenbi), code, date, content.data(), content.size());
}

// Views the records as raw memory, so their layout in memory is the file format. The pointer lasts
// only as long as the vector is left alone, and may be null when it is empty.
template <class R>
static const std::uint8_t* bytes(const std::vector<R>& records) {
  return reinterpret_cast<const std::uint8_t*>(records.data());
}

// January 1 stands for the whole year in the path, as the first of the month does in five_minute.
bool writer::daily(const char* code, unsigned year, const std::vector<daily_record>& records) const {
  return write(int(data_kind::day), code, day_date::make(year, 1, 1), bytes(records), records.size() * sizeof(daily_record));
}

bool writer::five_minute(const char* code, unsigned year, unsigned month,
                         const std::vector<five_minute_record>& records) const {
  return write(int(data_kind::m5), code, day_date::make(year, month, 1), bytes(records),
               records.size() * sizeof(five_minute_record));
}

// Corporate actions are not split by period, so an empty date is passed; float_shares does the
// same.
bool writer::actions(const char* code, const std::vector<ex_record>& records) const {
  return write(int(data_kind::ex), code, day_date{}, bytes(records), records.size() * sizeof(ex_record));
}

bool writer::float_shares(const char* code, const std::vector<gb_record>& records) const {
  return write(int(data_kind::gb), code, day_date{}, bytes(records), records.size() * sizeof(gb_record));
}

ex_record action(day_date date, int operation, double operand) {
  ex_record r{};
  r.date = date.to_stamp();
  r.operation = operation;
  r.operand = operand;
  return r;
}

gb_record float_share_record(day_date date, std::int32_t shares) {
  gb_record r{};
  r.date = date.to_stamp();
  r.float_shares = shares;
  return r;
}

}  // namespace stock_fixture
