#include "database/day_handlers.h"

#include "platform/debug_trace.h"

// The account, its matching worker and the free-replay day advance are not
// part of the module yet: until they are, the day messages only leave their
// diagnostic line.
void open_trading_day() { platform::debug_trace("[database] open_trading_day"); }
void close_trading_day() { platform::debug_trace("[database] close_trading_day"); }
void advance_free_replay_day() { platform::debug_trace("[database] free replay day advance"); }
void end_trading_on_session_end() { platform::debug_trace("[database] session end"); }
