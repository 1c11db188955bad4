// What the day messages and the end of a session set in motion: the
// handlers of on_message call these, and only these (the day's start and
// end included, from their own files), so that the account, the matching
// worker and the free replay plug in here.
#pragma once

#include "database/account/day_end.h"    // close_trading_day
#include "database/account/day_start.h"  // open_trading_day

// Free replay: the calendar moves to the next trading day.
void advance_free_replay_day();
// The session ended: trading mode ends (the matching worker is stopped,
// the orders and settings written), the account is let go (lock released).
void end_trading_on_session_end();
// The server gave the session to another sign-in: as at a session end.
void end_account_on_session_taken_over();
