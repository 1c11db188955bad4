#include "database/market_data/market_data_access.h"

#include "support/data_file_update.h"

market_data_access module_data_access(host_interface* host) {
  market_data_access access;
  access.market = signin_market_lookup(host);
  access.fetch = [](const std::string& local_path, const std::string& relative_url) {
    return fetch_data_file(local_path, relative_url);
  };
  return access;
}
