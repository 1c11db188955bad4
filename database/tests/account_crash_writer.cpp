// Keeps rewriting the settings, orders and positions files of user "crash"
// in <data dir> until killed. Version k writes settings with cash = k, and
// k % 5 + 1 orders and positions whose code is k, so a reader can tell
// whether each file holds one whole version. After its first whole version
// it creates "<data dir>ready", so a test can kill it in mid-work.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "database/account/account_store.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  account_store store(argv[1]);
  store.set_user("crash");
  for (std::int64_t k = 1;; ++k) {
    account_settings s = default_account_settings(static_cast<std::int32_t>(k % 1000));
    s.cash = k;
    store.write_settings(s);
    std::vector<order_record> orders(static_cast<std::size_t>(k % 5 + 1));
    for (auto& o : orders) o = order_record{static_cast<std::int32_t>(k), 2, {1, 0}, 100, {}, -1, {}, 0, 0, {}};
    store.write_orders(orders);
    std::vector<position_record> positions(static_cast<std::size_t>(k % 5 + 1));
    for (auto& p : positions) p = position_record{static_cast<std::int32_t>(k), {1, 0}, 1000, 1000};
    store.write_positions(positions);
    if (k == 1)
      if (std::FILE* ready = std::fopen((std::string(argv[1]) + "ready").c_str(), "w")) std::fclose(ready);
  }
}
