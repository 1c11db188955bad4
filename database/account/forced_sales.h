// Forced sales of the simulated account: a whole position sold by the
// system, not by an order (a suspended stock, an ex-rights day, the end of a
// trading period). The proceeds are booked like a sell fill (commission and
// stamp tax at the account's rates, but never more than the proceeds and
// the free cash together) and the trade goes to the history only.
#pragma once

#include <cstdint>
#include <vector>

#include "database/position_record.h"

// Sells every share of `code` at the close of the last daily bar from the
// last closed day back to the period's first day; with no bar in that range
// at the position's average price. The code's pending orders are cancelled
// first, with their reservations given back. The trade's replay moment is
// the replay clock's, or 9:30:00 of the current replay day without one.
// False when there are no positions at all; true otherwise (also when none
// of them is of `code`). Call holding no lock.
bool liquidate_position(std::int32_t code);

// Liquidates every position, in the order of the positions file.
void liquidate_all_positions();

// Sells the shares of `code` held at the previous close (not those bought
// on the replay day) at the previous trading day's close, at the average
// price when there is no such bar; its pending sells are cancelled first,
// with their reservations given back. Call holding no lock.
void sell_at_previous_close(std::int32_t code);

// The positions as the positions file holds them, in its order, read under
// orders_lock. Call holding no lock or orders_lock.
std::vector<position_record> positions_in_order();
