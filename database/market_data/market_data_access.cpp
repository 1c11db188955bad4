#include "database/market_data/market_data_access.h"

#include "database/account/account_notices.h"
#include "platform/files.h"
#include "support/data_file_update.h"

market_data_access local_only_data_access(host_interface* host) {
  market_data_access access = module_data_access(host);
  access.fetch = [](const std::string& local_path, const std::string&) { return platform::file_exists(local_path); };
  access.fetch_all = [](const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<bool> there;
    there.reserve(files.size());
    for (const auto& file : files) there.push_back(platform::file_exists(file.first));
    return there;
  };
  return access;
}

market_data_access data_access_here(host_interface* host) {
  return no_fetch_scope::active() ? local_only_data_access(host) : module_data_access(host);
}

market_data_access module_data_access(host_interface* host) {
  market_data_access access;
  access.market = signin_market_lookup(host);
  access.fetch = [](const std::string& local_path, const std::string& relative_url) {
    // A newer copy announced but served badly leaves the sound local copy
    // in use; the person is told at the module's edge (queued: the caller
    // may hold the module's locks).
    data_fetch_outcome outcome = data_fetch_outcome::failed;
    const bool readable = fetch_data_file(local_path, relative_url, &outcome);
    if (outcome == data_fetch_outcome::kept_local_copy)
      account_notices::post("提示", "更新 " + relative_url + " 失败,使用本地的副本.");
    return readable;
  };
  access.fetch_all = [](const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<data_fetch_outcome> outcomes;
    std::vector<bool> readable = fetch_data_files(files, &outcomes);
    for (std::size_t i = 0; i < files.size() && i < outcomes.size(); ++i)
      if (outcomes[i] == data_fetch_outcome::kept_local_copy)
        account_notices::post("提示", "更新 " + files[i].second + " 失败,使用本地的副本.");
    return readable;
  };
  access.fetch_later = [](const std::string& local_path, const std::string& relative_url) {
    fetch_data_file_later(local_path, relative_url);
    return true;
  };
  return access;
}
