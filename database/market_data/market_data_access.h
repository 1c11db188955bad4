// What the market data readers need from the rest of the system: the market
// of a code (for the paths, market_of_code.h) and a way to bring a data file
// up to date from the data servers. The module passes module_data_access();
// tests may wrap or replace either part.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "database/market_data/market_of_code.h"
#include "module_api/module_api.h"

// Brings the local file up to date from the data servers (or, offline,
// checks that it exists); true when the local file may be read.
using data_fetcher = std::function<bool(const std::string& local_path, const std::string& relative_url)>;

// Several files at once (the module's download workers move up to four side
// by side); one answer per file, as `fetch` would give it.
using data_batch_fetcher =
    std::function<std::vector<bool>(const std::vector<std::pair<std::string, std::string>>& local_and_relative)>;

struct market_data_access {
  market_lookup market;  // an empty lookup gives every code the empty market
  data_fetcher fetch;    // an empty fetcher fails every fetch
  // Optional. fetch_all: the files one step needs, side by side (empty:
  // one `fetch` after the other). fetch_later: a file nobody waits for,
  // brought after those someone waits for; its answer is not told (empty:
  // `fetch` now).
  data_batch_fetcher fetch_all;
  data_fetcher fetch_later;
};

// Markets from the sign-in module through `host` (signin slot 9), files
// through fetch_data_file (every data server in the user's order).
market_data_access module_data_access(host_interface* host);

// The same markets, files read as the local copies stand: a fetch makes no
// request and answers whether the local file is there; fetch_later queues
// as module_data_access's does (it never waits). For readers that must not
// wait on the network: under orders_lock (the lock holder brought the files
// first), or for a stock loaded on the replay day (its load brought them).
market_data_access local_only_data_access(host_interface* host);

// local_only_data_access within a no_fetch_scope of this thread
// (data_file_update.h: an account change holds one with orders_lock),
// module_data_access outside one. Chosen when the read starts: an access
// made outside a scope and used inside one is refused there.
market_data_access data_access_here(host_interface* host);

// The caption of the module's message boxes (its file name without
// extension).
inline constexpr const char* database_caption = "database";
