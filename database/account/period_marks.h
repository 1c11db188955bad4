// The period mark of the signed-in account (database/period_mark.h): set in
// the change that starts a trading period, moved back when history records
// before it are deleted, read by the review and the day's trades.
#pragma once

#include <cstdint>
#include <vector>

#include "database/period_mark.h"
#include "database/trade_record.h"

// A period starts now: the mark becomes the history's record count and the
// fund curve's point count, and the mark it replaces becomes the previous
// one (none with `forget_previous`: after a reset, whose fund curve is
// gone). Caller holds the change that starts the period.
void mark_period_start(bool forget_previous);

// Records [from, to] (trade_date) were deleted from `history` (the records
// before the deletion): every mark that counts records moves back by the
// deleted ones before it. Caller holds the deletion's change. Nothing when
// the account has no mark.
void move_period_mark_for_deletion(const std::vector<trade_record>& history, std::uint32_t from, std::uint32_t to);

// The account's mark; false when it has none. Takes orders_lock.
bool read_period_mark(period_mark* out);
