// The desk's order ticket: the facts of the day's band and what the
// account allows, gathered from the other modules for order_rules.h.
#include "database/book_block.h"
#include "database/database_interface.h"
#include "database/quote_header.h"
#include "database/trading_calendar.h"
#include "gui/desk/database_buffer.h"
#include "gui/desk/desk.h"
#include "gui/desk/desk_text.h"
#include "gui/desk/order_rules.h"
#include "platform/program_path.h"
#include "support/data_file_update.h"
#include "support/data_server_groups.h"
#include "support/leading_integer.h"
#include "support/packed_file.h"
#include "support/st_days.h"
#include "support/trade_costs.h"

namespace {
// Earlier days with data a band needs to see: a listing's first five.
constexpr int listing_days_looked_at = 5;

// The tree's ST days (st_days.h), brought up to date from the data server
// the database uses (its calendar tells; this module's own download state
// follows it); none when the tree has no such file (not an imported one)
// or no server is known.
std::vector<st_day_run> tree_st_days(trading_calendar* calendar) {
  const char* answered = calendar ? calendar->current_data_host() : nullptr;
  const std::string host = answered ? answered : "";  // copied at once: the database reuses its buffer
  if (!host.empty() && wt_hosts() != std::vector<std::string>{host}) set_data_server_groups({host}, {});
  const std::string local = platform::program_dir() + st_days_relative_path;
  std::vector<std::uint8_t> content;
  if (!fetch_data_file(local, st_days_relative_path) || !read_packed_file(local, &content)) return {};
  return st_runs_of(content);
}
}  // namespace

price_band desk::band_today(stock_handle* stock, const std::string& code) {
  if (is_index(code)) return price_band{};  // an index has no band
  database_interface* db = database();
  band_facts f;
  f.code = leading_integer(code, leading_blanks::refused, leading_sign::refused);  // six digits (desk.h)
  f.day = replay_moment().date_only();
  f.st = is_st_on_day(tree_st_days(db->get_calendar()), f.code, f.day, stock_name(code));
  book_block book{};
  quote_header q{};
  db->get_quote(stock, &book, &q);
  f.reference = q.previous_close.in_cents();
  // The daily bars of the last days: how young the listing is, and on an
  // ex-rights day the previous close adjusted for the day's action (the
  // adjusted bars move earlier prices by the actions up to today). The
  // adjustment switch is the person's; it is on for this one request, under
  // the desk's chart lock, which every chart request of the desk takes.
  std::lock_guard<std::mutex> guard(chart_lock_);
  trading_calendar* calendar = db->get_calendar();
  const int adjusted = calendar ? calendar->get_price_adjustment() : 1;
  chart_info info{};
  chart_bar* bars = db->get_chart_bars(stock, PERIOD_DAY, replay_moment(), listing_days_looked_at, &info);
  const std::vector<chart_bar> daily = database_buffer<chart_bar>(db, bars, info.count).copy();
  std::vector<chart_bar> earlier;
  for (const chart_bar& b : daily)
    if (b.stamp.date_key() < f.day.date_key()) earlier.push_back(b);
  // None earlier but a previous close: the calendar's first day of a stock
  // that traded before it (the daily files go back further), not a listing.
  const bool before_calendar = earlier.empty() && f.reference > 0;
  if (earlier.size() < std::size_t(listing_days_looked_at) && !before_calendar) {
    f.trading_day_number = int(earlier.size()) + 1;
    f.listed = earlier.empty() ? f.day : earlier.front().stamp.date_only();
  }
  if (info.ex_rights && !earlier.empty()) {
    if (calendar && adjusted != 1) {
      calendar->set_price_adjustment(1);
      chart_info again{};
      chart_bar* got = db->get_chart_bars(stock, PERIOD_DAY, replay_moment(), 1, &again);
      const database_buffer<chart_bar> adjusted_bars(db, got, again.count);
      for (std::size_t i = adjusted_bars.size(); i-- > 0;)
        if (adjusted_bars[i].stamp.date_key() < f.day.date_key()) {
          f.reference = adjusted_bars[i].close.in_cents();
          break;
        }
      calendar->set_price_adjustment(adjusted);
    } else {
      f.reference = earlier.back().close.in_cents();
    }
  }
  return band_of(f);
}

bool desk::ticket(const std::string& typed, price3 price, ticket_view* out, std::string* reason) {
  *out = ticket_view{};
  std::string why = account_refusal(account_need::open);
  if (why.empty()) why = mode_refusal();
  if (!why.empty()) return *reason = why, false;
  std::string code;
  stock_handle* stock = open_stock(typed, &code, reason);
  if (!stock) return false;
  // An index is not traded: no figures to offer.
  if (is_index(code)) return *reason = stock_label(code) + " 是指数, 不能买卖", false;
  out->code = code;
  const int number = leading_integer(code, leading_blanks::refused, leading_sign::refused);  // six digits
  out->band = band_today(stock, code);
  book_block book{};
  quote_header q{};
  database()->get_quote(stock, &book, &q);
  out->price = price.in_cents() > 0 ? price : q.last;
  account_settings s{};
  if (settings(&s) && out->price.in_cents() > 0) {
    const trade_rates rates = rates_now(s);
    out->buyable = lot_buyable_volume(
        number, largest_buyable_volume(s.available_cash, out->price.in_cents(), rates, 1));
  }
  for (const position_view& p : positions())
    if (p.record.code == number) {
      out->held = p.record.total_volume;
      out->sellable = std::max<std::int64_t>(0, std::int64_t{p.record.available_volume});
    }
  out->sell_all = std::min<std::int64_t>(out->sellable, largest_order_volume(number));
  return true;
}

// The refusal of an order by the exchange's rules and by what the account
// allows; empty when it may go to the database. Loads the stock.
std::string desk::order_refusal(const std::string& code, int side, price3 limit, int volume) {
  const int number = leading_integer(code, leading_blanks::refused, leading_sign::refused);  // six digits (desk.h)
  std::string why;
  std::int64_t held = 0, sellable = 0;
  bool has_position = false;
  if (side == ORDER_SIDE_SELL) {
    for (const position_view& p : positions())
      if (p.record.code == number) {
        has_position = true;
        held = p.record.total_volume;
        sellable = std::max<std::int64_t>(0, std::int64_t{p.record.available_volume});
      }
    if (!has_position || held <= 0) return "没有 " + stock_label(code) + " 的持仓, 不能卖出";
    why = sell_volume_refusal(number, volume, held);
  } else {
    why = buy_volume_refusal(number, volume);
  }
  if (!why.empty()) return why;

  std::string code_copy;
  stock_handle* stock = open_stock(code, &code_copy, &why);
  if (!stock) return why;
  why = price_band_refusal(band_today(stock, code), limit.in_cents());
  if (!why.empty()) return why;

  if (side == ORDER_SIDE_BUY) {
    account_settings s{};
    database()->get_settings(&s);
    const trade_rates rates = rates_now(s);
    const std::int64_t needed = buy_reservation(limit.in_cents() * std::int64_t(volume), rates);
    if (needed > s.available_cash)
      return "可用资金不足: 这笔买入连同费用需要 " + cents_text(needed) + ", 可用 " + cents_text(s.available_cash) +
             ", 按 " + price_text(limit) + " 最多可买 " +
             std::to_string(lot_buyable_volume(
                 number, largest_buyable_volume(s.available_cash, limit.in_cents(), rates, 1))) +
             " 股";
    return {};
  }
  if (volume <= sellable) return {};
  // Not sellable now: held back by pending sells, or (T+1) bought today.
  std::int64_t pending_sells = 0;
  for (const order_record& o : pending_orders())
    if (o.code == number && o.side == ORDER_SIDE_SELL) pending_sells += o.volume;
  if (held - pending_sells >= volume)
    return "今日买入的股票下一交易日才能卖出 (T+1), 可卖 " + std::to_string(sellable) + " 股";
  return "卖出数量超过可卖数量, 可卖 " + std::to_string(sellable) + " 股" +
         (pending_sells > 0 ? " (未成交的卖出委托 " + std::to_string(pending_sells) + " 股)" : std::string());
}
