// The data server list: fetched once at start-up from the vendor web
// server's "webcfg.txt", it fills the two data server groups, hands the file
// to the herald's version check and brings in the trading calendar file
// (read into the calendar by load_unpacked_calendar, calendar_state.h).
#pragma once

#include <string>
#include <vector>

// The start-up sequence. Ends the process at once (exit code 0) after a
// message when the server list or the trading calendar cannot be fetched.
// Runs on the thread that creates the database module, before any other
// data download; fills the calendar of calendar_state.
void load_server_list();

// Reads one group ("wt_host" or "dx_host") from a server list file: [group]
// num must be a single decimal digit N; the entries group_1 .. group_N that
// have at least 11 characters, in key order.
std::vector<std::string> read_server_group(const std::string& path, const std::string& group);

// The data server in use: the first base URL in download order (the
// preferred group of [login] server, then the other) whose latest data file request did not fail
// (data_server_failed_last, data_server_groups.h); the first entry when
// every one failed; null when both groups are empty. Before any failure
// this is the first entry of the preferred group ([login] server), else of
// the other one. The text lives in a module-wide buffer until the next call.
const char* current_data_host();

// The `index`-th base URL in the order downloads try them (the preferred
// group of [login] server, then the other); null past the end. The groups
// are fixed at start-up, so the texts stay valid for the module's life.
const char* data_host_at(int index);
