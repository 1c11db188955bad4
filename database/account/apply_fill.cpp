#include "database/account/apply_fill.h"

#include <cstdint>
#include <ctime>
#include <vector>

#include "database/module_state.h"
#include "support/dated_fees.h"

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? INT64_MAX : INT64_MIN;
}

std::int64_t order_value(const order_record& order) { return order.limit.in_cents() * std::int64_t(order.volume); }

trade_rates rates_of(const account_settings& settings) {
  return trade_rates{settings.commission_rate, settings.stamp_tax_rate, settings.stamp_tax_sell_only};
}

trade_rates rates_of(const account_settings& settings, const cost_settings& costs, const date_stamp& day) {
  trade_rates rates = rates_of(settings);
  rates.min_commission = costs.min_commission;
  rates.transfer_fee_rate = costs.transfer_fee_rate;
  if (costs.fees_by_date == 1) rates = with_dated_fees(rates, day.year() * 10000u + day.month() * 100u + day.day());
  return rates;
}

std::int64_t buy_reservation_of(const order_record& order, const account_settings& settings,
                                const cost_settings& costs) {
  return buy_reservation(order_value(order), rates_of(settings, costs, order.placed_at));
}

std::int64_t cash_held_by(const order_record& order, const account_settings& settings, const cost_settings& costs) {
  if (order.side == ORDER_SIDE_BUY) return buy_reservation_of(order, settings, costs);
  if (order.side != ORDER_SIDE_SELL || order.volume <= 0) return 0;
  const std::int64_t proceeds = sale_proceeds(order_value(order), rates_of(settings, costs, order.placed_at));
  return proceeds < 0 ? -proceeds : 0;
}

std::int64_t compute_cash_delta(order_record* order, const account_settings& settings, const cost_settings& costs,
                                std::int64_t* transfer_fee) {
  const std::int64_t amount = order->fill_price.in_cents() * std::int64_t(order->volume);
  const bool sell = order->side == ORDER_SIDE_SELL;
  const trade_charges c = charges_of(amount, sell, rates_of(settings, costs, order->filled_at));
  // The record fields are 32 bits wide; the cash change keeps the full charges.
  order->stamp_tax = static_cast<std::int32_t>(c.stamp_tax);
  order->commission = static_cast<std::int32_t>(c.commission);
  if (transfer_fee) *transfer_fee = c.transfer_fee;
  return sell ? amount - c.total() : -(amount + c.total());
}

std::uint32_t local_date_key() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return make_date_key(unsigned(local.tm_year + 1900), unsigned(local.tm_mon + 1), unsigned(local.tm_mday));
}

trade_record trade_of(const order_record& order, std::int64_t delta) {
  trade_record t{};
  t.code = order.code;
  t.side = order.side;
  t.fill_price = order.fill_price;
  t.volume = order.volume;
  t.amount = delta < 0 ? -delta : delta;
  t.trade_date = local_date_key();
  t.stamp_tax = order.stamp_tax;
  t.commission = order.commission;
  t.filled_at = order.filled_at;
  return t;
}

void apply_fill(order_record order) {
  database_module_state& m = the_module();
  account_settings& s = m.settings;
  std::int64_t transfer_fee = 0;
  const std::int64_t delta = compute_cash_delta(&order, s, m.costs, &transfer_fee);
  s.cash = saturating_add(s.cash, delta);
  // An order gives back what it held and pays its actual cost.
  s.available_cash = saturating_add(
      s.available_cash, saturating_add(delta, cash_held_by(order, s, m.costs)));
  m.store.write_settings(s);

  const trade_record trade = trade_of(order, delta);
  m.store.append_today_trade(trade);
  m.store.append_history(trade, std::int32_t(transfer_fee));

  std::vector<position_record> positions;
  m.store.read_positions(&positions, m.t_plus_one_in_force);
  const bool t_plus_zero = !m.t_plus_one_in_force;
  bool found = false;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    position_record& p = positions[i];
    if (p.code != order.code) continue;
    found = true;
    if (order.side == ORDER_SIDE_SELL) {
      p.total_volume -= order.volume;
      p.available_volume -= order.volume;
      if (p.total_volume <= 0) positions.erase(positions.begin() + std::ptrdiff_t(i));
    } else {
      const std::int64_t old_total = p.total_volume;
      const std::int64_t new_total = old_total + order.volume;
      if (new_total > 0)
        p.avg_price = price3::from_cents((p.avg_price.in_cents() * old_total +
                                          order.fill_price.in_cents() * std::int64_t(order.volume)) /
                                         new_total);
      p.total_volume = static_cast<std::int32_t>(new_total);
      if (t_plus_zero) p.available_volume += order.volume;
    }
    break;
  }
  if (!found && order.side != ORDER_SIDE_SELL)
    positions.push_back(position_record{order.code, order.fill_price, order.volume, t_plus_zero ? order.volume : 0});
  m.store.write_positions(positions);
}
