// A test's TCP connection to a server on 127.0.0.1.
#pragma once

namespace test_support {

// Connects to 127.0.0.1:`port`, from the loopback address `from` when it
// is not null (e.g. "127.0.0.2", so that a server counts another client
// address). Reads give up after `receive_timeout_s` seconds (0: never), a
// safety net against a hang, not a measure. The descriptor, or -1.
int connect_loopback(int port, const char* from = nullptr, int receive_timeout_s = 30);

}  // namespace test_support
