#include "gui/desk/order_rules.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr std::int64_t lot = 100;
constexpr std::int64_t star_minimum = 200;

bool from(const date_stamp& day, unsigned year, unsigned month, unsigned d) {
  return day.date_key() >= date_stamp::make(year, month, d).date_key();
}

std::string yuan_text(std::int64_t cents) {
  std::string s = std::to_string(cents / 100) + ".";
  const int c = int(cents % 100);
  return s + char('0' + c / 10) + char('0' + c % 10);
}

std::string largest_refusal(int code, std::int64_t volume) {
  const std::int64_t largest = largest_order_volume(code);
  if (volume <= largest) return {};
  return "单笔委托不能超过 " + std::to_string(largest) + " 股";
}

}  // namespace

board board_of(int code) {
  const int head = code / 1000;
  if (head == 688 || head == 689) return board::star;
  if (head == 300 || head == 301) return board::growth;
  return board::main;
}

bool is_st_name(const std::string& name) {
  return name.compare(0, 2, "ST") == 0 || name.compare(0, 3, "*ST") == 0;
}

bool is_st_on_day(const std::vector<st_day_run>& runs, int code, const date_stamp& day, const std::string& name) {
  const std::optional<bool> told = st_on_day(runs, code, day.date_key());
  return told ? *told : is_st_name(name);
}

std::int64_t largest_order_volume(int code) {
  switch (board_of(code)) {
    case board::star:
      return 100'000;
    case board::growth:
      return 300'000;
    case board::main:
      break;
  }
  return 1'000'000;
}

std::string buy_volume_refusal(int code, std::int64_t volume) {
  if (volume <= 0) return "委托数量须大于 0";
  if (board_of(code) == board::star) {
    if (volume < star_minimum) return "科创板买入至少 200 股";
  } else if (volume % lot != 0) {
    return "买入数量须为 100 股的整数倍";
  }
  return largest_refusal(code, volume);
}

std::string sell_volume_refusal(int code, std::int64_t volume, std::int64_t held) {
  if (volume <= 0) return "委托数量须大于 0";
  if (board_of(code) == board::star) {
    if (volume < star_minimum && !(held < star_minimum && volume == held))
      return "科创板卖出至少 200 股, 持有不足 200 股时须一次全部卖出";
  } else {
    const std::int64_t odd = held % lot;
    if (volume % lot != 0 && !(odd != 0 && volume % lot == odd))
      return odd == 0 ? std::string("卖出数量须为 100 股的整数倍")
                      : "卖出数量须为 100 股的整数倍, 零股 (" + std::to_string(odd) + " 股) 须一次卖出";
  }
  return largest_refusal(code, volume);
}

std::int64_t lot_buyable_volume(int code, std::int64_t affordable) {
  std::int64_t v = std::min(affordable, largest_order_volume(code));
  if (board_of(code) == board::star) return v >= star_minimum ? v : 0;
  return v / lot * lot;
}

price_band band_of(const band_facts& f) {
  price_band b;
  const board where = board_of(f.code);
  if (f.reference <= 0) return b;
  // The first days of a listing trade without a band: five days where the
  // rules of the listing say so, otherwise the first day (its limits rest
  // on the issue price, which the data lack).
  if (f.trading_day_number > 0) {
    const bool five_days = where == board::star || (where == board::growth && from(f.listed, 2020, 8, 24)) ||
                           (where == board::main && from(f.listed, 2023, 4, 10));
    if (f.trading_day_number <= (five_days ? 5 : 1)) return b;
  }
  if (where == board::star || (where == board::growth && from(f.day, 2020, 8, 24)))
    b.percent = 20;
  else if (f.st && !(where == board::main && from(f.day, 2025, 7, 7)))
    b.percent = 5;
  else
    b.percent = 10;
  b.limited = true;
  b.up = (f.reference * (100 + b.percent) + 50) / 100;
  b.down = (f.reference * (100 - b.percent) + 50) / 100;
  return b;
}

std::string price_band_refusal(const price_band& band, std::int64_t price_cents) {
  if (!band.limited) return {};
  if (price_cents > band.up) return "委托价格高于涨停价 " + yuan_text(band.up);
  if (price_cents < band.down) return "委托价格低于跌停价 " + yuan_text(band.down);
  return {};
}

std::string price_grid_refusal(const std::string& typed) {
  const std::size_t dot = typed.find('.');
  if (dot == std::string::npos || dot == 0 || typed.size() - dot - 1 <= 2) return {};
  for (std::size_t i = 0; i < typed.size(); ++i)
    if (i != dot && !std::isdigit(static_cast<unsigned char>(typed[i]))) return {};
  return "委托价格须为 0.01 元的整数倍: " + typed;
}
