#include "signin/stock_lists.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/program_path.h"
#include "signin/list_file.h"
#include "signin/signin_settings.h"
#include "support/data_file_update.h"
#include "support/http_fetcher.h"
#include "support/packed_file.h"

namespace {

struct list_spec {
  const char* local_path;
  const char* check_url;     // relative to the data server base URL
  const char* download_url;  // relative to the data server base URL
  market_number market;
};

constexpr list_spec lists[] = {
    {"data/sh.txt", "data/sh.txt", "sh.txt", MARKET_SHANGHAI},
    {"data/sz.txt", "data/sz.txt", "sz.txt", MARKET_SHENZHEN},
    {"data/zs.txt", "data/zs.txt", "zs.txt", MARKET_INDEX},
};

// The offline marker switches every download off, the direct one as well.
bool offline() { return platform::file_exists(platform::program_dir() + "data_local.txt"); }

// True when the server at `base` brought the local copy up to date.
bool update_list(const std::string& base, const list_spec& list) {
  if (base.empty()) return false;
  if (fetch_from_server(base + list.check_url, list.local_path)) return true;
  if (offline()) return false;
  // Into a file beside the list first: only a sound packed file replaces
  // it (an error page must not), otherwise the local file stays.
  const std::string fresh = std::string(list.local_path) + ".download";
  std::string body;
  const bool ok = http_get_to_file(base + list.download_url, fresh) && platform::read_whole_file(fresh, &body) &&
                  is_sound_packed_file(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()) &&
                  platform::replace_file(list.local_path, body.data(), body.size());
  platform::delete_file(fresh);
  return ok;
}

}  // namespace

void load_stock_lists(const std::string& base_url, std::vector<stock_entry>* pool, market_sets* sets) {
  const std::string base = base_url.empty() ? std::string() : with_trailing_slash(base_url);
  for (const list_spec& list : lists) {
    update_list(base, list);
    if (list.market == MARKET_INDEX) {
      std::stable_sort(pool->begin(), pool->end(), [](const stock_entry& a, const stock_entry& b) {
        return stock_code_value(a) < stock_code_value(b);
      });
    }
    load_list_file(list.local_path, list.market, pool, sets);
  }
}

bool load_list_file(const std::string& local_path, market_number market, std::vector<stock_entry>* pool,
                    market_sets* sets) {
  const std::string& temp_dir = platform::temp_dir();
  if (temp_dir.empty()) return false;
  const std::string plain_path = temp_dir + list_unpack_file_name;
  if (!unpack_file(local_path, plain_path)) return false;
  std::string content;
  if (!platform::read_whole_file(plain_path, &content)) return false;

  std::vector<stock_entry> entries;
  parse_list_content(reinterpret_cast<const std::uint8_t*>(content.data()), content.size(), &entries);
  for (const stock_entry& entry : entries) sets->add(market, stock_code_value(entry));
  if (market == MARKET_INDEX) {
    // Each index entry goes in front of the one before it.
    pool->insert(pool->begin(), entries.rbegin(), entries.rend());
  } else {
    pool->insert(pool->end(), entries.begin(), entries.end());
  }
  return true;
}
