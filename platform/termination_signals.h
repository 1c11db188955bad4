// Termination signals as a request to end the program the orderly way.
//
// SIGINT (Ctrl-C), SIGTERM (a kill) and SIGHUP (the terminal went away)
// would otherwise end the process where it stands, before the modules had
// written what only memory holds (the replay moment of a trading account).
// Once caught, such a signal is only noted; whoever ends the program (the
// user interface) waits for the note and ends it as its own quit command
// does. The handler is one-shot per signal: a second signal of the same
// kind takes the system's default action and ends the process at once, so
// that an orderly end that hangs can still be cut short.
#pragma once

namespace platform {

// Installs the handlers; once per process (later calls do nothing). The
// host calls it before it loads any module. False when they could not be
// installed (the signals then keep their default action).
bool catch_termination_signals();

// Blocks until a caught termination signal has arrived, at most
// `timeout_ms`. Answers its number, or 0 when none arrived (also when the
// handlers were never installed). Any thread; a signal stays noted, so
// every later call answers it at once.
int wait_termination_signal(int timeout_ms);

// The name of a termination signal ("SIGTERM"); "signal" for another number.
const char* termination_signal_name(int signal_number);

}  // namespace platform
