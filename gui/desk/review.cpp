#include "gui/desk/review.h"

#include <cmath>
#include <deque>
#include <map>

namespace {

constexpr double trading_days_a_year = 250;

struct lot {
  double volume;
  double cost_per_share;  // cents, fees included
};

// The index's last close on or before `key`; absent when none.
std::optional<double> close_on_or_before(const std::vector<review_close>& index, std::uint32_t key, bool strictly) {
  std::optional<double> found;
  for (const review_close& c : index) {
    if (strictly ? c.date_key >= key : c.date_key > key) break;
    found = c.close;
  }
  return found;
}

}  // namespace

review_result review(const review_input& in) {
  review_result r;
  const std::size_t n = in.points.size();
  r.days = static_cast<int>(n);
  const double a0 = double(in.start_assets);
  if (n > 0 && a0 > 0) {
    const double an = double(in.points.back().assets);
    r.total_return = an / a0 - 1;
    r.annual_return = std::pow(an / a0, trading_days_a_year / double(n)) - 1;
  }

  // Drawdown from the running peak.
  double peak = a0;
  std::uint32_t peak_date = in.start_date_key;
  for (const review_point& p : in.points) {
    const double v = double(p.assets);
    if (v > peak) {
      peak = v;
      peak_date = p.date_key;
    } else if (peak > 0 && (peak - v) / peak > r.max_drawdown) {
      r.max_drawdown = (peak - v) / peak;
      r.drawdown_peak = peak_date;
      r.drawdown_trough = p.date_key;
    }
  }

  // Daily returns, their deviation and the Sharpe ratio.
  std::vector<double> returns;
  double previous = a0;
  for (const review_point& p : in.points) {
    if (previous > 0) returns.push_back(double(p.assets) / previous - 1);
    previous = double(p.assets);
  }
  if (returns.size() >= 2) {
    double mean = 0;
    for (double x : returns) mean += x;
    mean /= double(returns.size());
    double squares = 0;
    for (double x : returns) squares += (x - mean) * (x - mean);
    const double deviation = std::sqrt(squares / double(returns.size() - 1));
    r.volatility = deviation * std::sqrt(trading_days_a_year);
    if (deviation > 0) r.sharpe = (mean - in.risk_free / trading_days_a_year) / deviation * std::sqrt(trading_days_a_year);
  }

  // Round trips, first in, first out, net of fees.
  std::map<std::int32_t, std::deque<lot>> held;
  double wins = 0, losses = 0, traded = 0;
  for (const review_trade& t : in.trades) {
    ++r.trades;
    r.commission += t.commission;
    r.stamp_tax += t.stamp_tax;
    r.transfer_fee += t.transfer_fee;
    if (t.volume <= 0) continue;
    if (t.side == 1) {
      traded += t.value > 0 ? double(t.value) : double(t.amount - t.commission - t.stamp_tax - t.transfer_fee);
      held[t.code].push_back(lot{double(t.volume), double(t.amount) / double(t.volume)});
      continue;
    }
    if (t.side != 2) continue;
    traded += t.value > 0 ? double(t.value) : double(t.amount + t.commission + t.stamp_tax + t.transfer_fee);
    const double net = t.value > 0 ? double(t.value - t.commission - t.stamp_tax - t.transfer_fee) : double(t.amount);
    const double proceeds_per_share = net / double(t.volume);
    double left = t.volume, profit = 0, matched = 0;
    std::deque<lot>& lots = held[t.code];
    while (left > 0 && !lots.empty()) {
      lot& l = lots.front();
      const double take = std::min(left, l.volume);
      profit += take * (proceeds_per_share - l.cost_per_share);
      matched += take;
      l.volume -= take;
      left -= take;
      if (l.volume <= 0) lots.pop_front();
    }
    if (matched <= 0) continue;  // shares held from before the stretch
    ++r.round_trips;
    if (profit > 0) {
      ++r.wins;
      wins += profit;
    } else {
      ++r.losses;
      losses += -profit;
    }
  }
  if (r.round_trips > 0) r.win_rate = double(r.wins) / double(r.round_trips);
  if (r.wins > 0) r.average_win = wins / r.wins;
  if (r.losses > 0) r.average_loss = losses / r.losses;
  if (r.wins > 0 && r.losses > 0 && r.average_loss > 0) r.profit_loss_ratio = r.average_win / r.average_loss;

  double mean_assets = a0;
  for (const review_point& p : in.points) mean_assets += double(p.assets);
  mean_assets /= double(n + 1);
  if (mean_assets > 0) r.turnover = traded / mean_assets;

  if (n > 0) {
    const std::optional<double> before = close_on_or_before(in.index, in.points.front().date_key, true);
    const std::optional<double> last = close_on_or_before(in.index, in.points.back().date_key, false);
    if (before && last && *before > 0) r.index_return = *last / *before - 1;
  }
  return r;
}
