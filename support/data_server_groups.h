// The two ordered groups of data server base URLs (each ending with '/'),
// chosen once at start-up from the server list and read by every download.
// Module-wide: one copy per module that links the support library. Guarded
// by a lock of its own, so any thread may set or read them at any time; a
// reader gets a copy and never sees a half-made list.
#pragma once

#include <string>
#include <vector>

// Replaces both groups (normally once, at start-up).
void set_data_server_groups(std::vector<std::string> wt, std::vector<std::string> dx);

// Copies of the current groups; empty until set.
std::vector<std::string> wt_hosts();
std::vector<std::string> dx_hosts();
