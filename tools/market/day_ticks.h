// One trading day of one code: its trades with the five-level book.
//
// Every trade price is in whole cents inside the day's limits (+-10% of the
// reference price, limit_up_cents / limit_down_cents). The first trade is
// at 9:30:00 at the opening price, the last at 15:00:00 (the closing
// trade); the times in between follow the intraday volume profile, busy
// after the open and before the close, quiet at midday. A trade above the
// previous price is buyer-initiated ('B'), below it seller-initiated ('S').
// The book is consistent with each trade: the best ask lies above the best
// bid and the trade price between them (at the ask for 'B', at the bid for
// 'S'); deeper levels step away by a cent or two and end at the limits
// (empty levels are zero). Volumes are in shares, whole lots of 100.
//
// The trades between the open and the close fall on snapshots about 3
// seconds apart; a busy stock has several trades in many snapshots (ticks
// sharing a second). A day has at least 20 trades and at most
// max_ticks_per_day.
//
// An index has no book (all levels zero), one trade per minute and no
// limits beyond the same +-10% band.
#pragma once

#include <cstdint>
#include <vector>

#include "database/tick_record.h"
#include "tools/market/sample_random.h"

inline constexpr int max_ticks_per_day = 7200;

struct day_shape {
  std::int64_t reference_cents = 0;
  double volatility = 0.02;  // of the close against the reference
  double drift = 0.0;        // expected move of the close against the reference
  double activity = 1.0;     // scales the number of trades and their volumes
  int ticks_per_day = 200;
  bool is_index = false;
};

std::vector<tick_record> make_day_ticks(sample_random& random, const day_shape& shape);
