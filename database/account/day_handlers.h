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
// The sign-in module may send the message after its sign-out returned, so
// it ends the bound session only once nobody is signed in (signin slot 7
// answers -1): while slot 7 still reports the bound user (a sign-out not
// at its last step) it asks again for up to 2 s; a user still reported
// then, or another user, means the message belongs to an earlier session,
// and nothing changes. Blocks its (broadcaster) thread meanwhile.
void end_trading_on_session_end();
// The server gave the session to another sign-in: as at a session end;
// unless it comes within 5 s of the latest sign-in, before which no check
// of that session can have been made (the message is an earlier one's).
void end_account_on_session_taken_over();
// A sign-in (MSG_LOGIN) arrived: the time the session's checks count from.
void note_sign_in();
