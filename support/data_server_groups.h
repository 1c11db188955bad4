// The two ordered groups of data server base URLs (each ending with '/'),
// chosen once at start-up from the server list and read by every download.
// Module-wide: one copy per module that links the support library. Guarded
// by a lock of its own, so any thread may set or read them at any time; a
// reader gets a copy and never sees a half-made list. The same lock guards
// the memory of which servers failed their latest request.
#pragma once

#include <string>
#include <vector>

// Replaces both groups (normally once, at start-up).
void set_data_server_groups(std::vector<std::string> wt, std::vector<std::string> dx);

// Copies of the current groups; empty until set.
std::vector<std::string> wt_hosts();
std::vector<std::string> dx_hosts();

// What the latest data file request from a server gave (fetch_data_file
// notes every one): a server that could not bring a file up to date counts
// as failed until a later request from it succeeds.
void note_data_server_answer(const std::string& base, bool answered);
// True when the latest request from `base` failed; false when none was made.
bool data_server_failed_last(const std::string& base);
