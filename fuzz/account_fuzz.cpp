// Arbitrary bytes as each account file kind: reads never go outside their
// buffers and ignore trailing partial records.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "database/account/account_store.h"
#include "platform/files.h"

namespace {

const std::string& data_dir() {
  static const std::string dir = [] {
    std::string d = platform::temp_dir() + "data/";
    platform::create_directories(d);
    return d;
  }();
  return dir;
}

void put(const char* kind, const std::uint8_t* data, std::size_t size) {
  std::string path = data_dir() + kind + "_fuzz.db";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  account_store store(data_dir());
  store.set_user("fuzz");
  for (const char* kind : {"setting", "oders", "stock", "histrade", "todaytrade", "moneyqx"}) put(kind, data, size);

  account_settings settings = default_account_settings(0);
  store.read_settings(&settings);
  std::vector<order_record> orders;
  store.read_orders(&orders);
  std::vector<position_record> positions;
  store.read_positions(&positions, settings);
  std::vector<trade_record> trades;
  store.read_history(0, 0xFFFFFFFFu, &trades);
  store.read_today_trades(&trades);
  std::vector<fund_point> points(static_cast<std::size_t>(store.read_fund_curve(nullptr)));
  if (!points.empty()) store.read_fund_curve(points.data());
  return 0;
}
