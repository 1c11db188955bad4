// The review of how a trader did over a stretch of closed trading days (a
// trading period, or the whole account): computed from the fund curve with
// its replay dates, the trades of the stretch and the Shanghai index's daily
// closes. A pure computation; the desk gathers its inputs.
//
// Conventions (those of the trading programs people compare with):
//   A_0      the assets before the stretch: the last fund-curve point before
//            it, or the starting cash for the first;
//   return   A_n / A_0 - 1 over the n closed days of the stretch;
//   annual   (A_n / A_0)^(250 / n) - 1;
//   drawdown the largest fall from a running peak, (peak - trough) / peak,
//            with the dates of that peak and trough (A_0 counts as a peak,
//            dated the day before the first);
//   daily    r_i = A_i / A_(i-1) - 1, i = 1..n;
//   vol      sample standard deviation of the r_i (n - 1) x sqrt(250);
//   Sharpe   (mean r_i - rf / 250) / sample deviation x sqrt(250);
//            volatility and Sharpe need two returns, else they are absent;
//   trips    sells matched with earlier buys of the code first in, first
//            out; each sell that closes shares is one round trip, its
//            profit the sell's net proceeds less the matched buys' cost,
//            both with their commission, stamp tax and transfer fee (shared out by
//            volume); shares sold beyond what the stretch bought (held from
//            before it) are matched at no cost basis and left out;
//   turnover (buy amounts + sell amounts, price x volume: the fees taken
//            out of a buy's recorded amount and added back to a sale's)
//            / mean assets over A_0..A_n;
//   index    the index's last close on or before the stretch's last day over
//            its last close before the stretch's first day, less 1.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

struct review_point {
  std::uint32_t date_key = 0;  // the closed day (year x 65536 + month x 256 + day)
  std::int64_t assets = 0;     // cents
};

struct review_trade {
  std::int32_t code = 0;
  int side = 0;             // 1 buy, 2 sell
  std::int32_t volume = 0;
  std::int64_t amount = 0;  // the cash change's size, cents (a buy's includes its fees, a sell's is net of them)
  std::int64_t commission = 0;
  std::int64_t stamp_tax = 0;
  std::int64_t transfer_fee = 0;  // the fees file's record of the trade (0 without one)
  // Fill price x volume, cents; 0 when not known. Known, a sale's net is
  // worked from it and the fees: a sale whose minimum commission exceeds
  // what it brings has a cash change below 0, which its amount, a size,
  // does not tell.
  std::int64_t value = 0;
};

struct review_close {
  std::uint32_t date_key = 0;
  double close = 0;
};

struct review_input {
  std::int64_t start_assets = 0;       // A_0, cents
  std::uint32_t start_date_key = 0;    // the day before the first (dates A_0 as a peak); 0 unknown
  std::vector<review_point> points;    // A_1..A_n in date order
  std::vector<review_trade> trades;    // in the order they were made
  std::vector<review_close> index;     // the index's daily closes in date order
  double risk_free = 0;                // yearly rate, 0.03 = 3%
};

struct review_result {
  int days = 0;
  double total_return = 0;
  std::optional<double> annual_return;  // absent without a closed day
  double max_drawdown = 0;
  std::uint32_t drawdown_peak = 0, drawdown_trough = 0;  // date keys; 0 without a fall
  std::optional<double> volatility, sharpe;
  int round_trips = 0, wins = 0, losses = 0;
  std::optional<double> win_rate;
  double average_win = 0, average_loss = 0;  // cents; the loss as a positive figure
  std::optional<double> profit_loss_ratio;    // average win / average loss
  int trades = 0;
  std::int64_t commission = 0, stamp_tax = 0, transfer_fee = 0;  // cents
  double turnover = 0;
  std::optional<double> index_return;
};

review_result review(const review_input& in);
