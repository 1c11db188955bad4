// Trading on the desk page in a real headless Chromium against the real
// product, as desk_browser_test does it (desk_page/tests/desk_trading_browser.mjs
// drives the page with puppeteer-core and Debian's chromium): the keyboard
// wizard, a stock's first day, the fills on an adjusted chart and a
// period's end with its review. Screenshots land in the build directory's
// desk_trading_screenshots/.
//
// The trading period starts on 2010-01-05 and lasts six days, so that the
// sample market's bonus issue of 600000 (on 2010-01-11) falls inside it and
// the period ends after 2010-01-12. One stock is renamed 行云电子 in the
// served stock lists: 行 has two readings (hang, xing). The script types
// at the console by leaving a line in "console_command" in the screenshot
// directory; the file goes once the line is sent and its answer read.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "database/account_settings.h"
#include "gui/tests/live_product.h"
#include "gui/tests/product_world.h"
#include "tests/test_support/scratch_dir.h"
#include "tests/test_support/subprocess.h"

namespace {

// 行云电子 in GBK, padded with zeros to a list record's 28-byte name field.
std::string gbk_name_field() {
  std::string name = "\xd0\xd0\xd4\xc6\xb5\xe7\xd7\xd3";
  name.resize(28, '\0');
  return name;
}

// Renames `code` in a packed stock list of the served market.
void rename_in_list(const std::string& packed, const std::string& scratch, const std::string& code) {
  const std::string pack = test_support::build_program_dir() + "tarsel_pack";
  test_support::process_options unpack;
  unpack.args = {"unpack", packed, scratch};
  ASSERT_EQ(test_support::run_process(pack, unpack).exit_code, 0);
  std::string records;
  {
    std::ifstream in(scratch, std::ios::binary);
    records.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::size_t at = records.find(code);
  ASSERT_NE(at, std::string::npos) << code;
  records.replace(at + 10, 28, gbk_name_field());
  {
    std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
    out.write(records.data(), std::streamsize(records.size()));
  }
  test_support::process_options repack;
  repack.args = {"pack", scratch, packed};
  ASSERT_EQ(test_support::run_process(pack, repack).exit_code, 0);
}

TEST(desk_trading_browser, the_wizard_a_first_day_fills_on_an_adjusted_chart_and_a_periods_end) {
  product_world world;
  account_settings start = default_account_settings(1);  // the period starts on 2010-01-05
  start.period_days = 6;
  world.write_account(start);
  rename_in_list(world.market() + "data/sz.txt", world.dir() / "sz_data.plain", "000002");
  rename_in_list(world.market() + "sz.txt", world.dir() / "sz_root.plain", "000002");
  ASSERT_TRUE(world.start_server());
  auto product = std::make_unique<desk_test::live_product>(world);
  const std::string line = product->wait_for("http://127.0.0.1:");
  ASSERT_FALSE(line.empty()) << product->output();
  const std::string address = line.substr(line.find("http://"));

  const std::string shots = std::string(DESK_SCREENSHOT_DIR);
  std::filesystem::create_directories(shots);
  const std::string console_file = shots + "/console_command";
  std::filesystem::remove(console_file);
  test_support::process_options options;
  options.args = {"node", std::string(DESK_WEB_SOURCE) + "/tests/desk_trading_browser.mjs", address, shots};
  options.working_dir = DESK_WEB_SOURCE;
  options.timeout_ms = 200000;
  test_support::process_result r;
  std::atomic<bool> script_ended{false};
  std::thread browser([&] {
    r = test_support::run_process("/usr/bin/env", options);
    script_ended = true;
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeout_ms + 5000);
  while (!script_ended && std::chrono::steady_clock::now() < until) {
    product->wait_for("\x01", 50);  // keeps reading the output
    if (std::filesystem::exists(console_file)) {
      std::ifstream in(console_file);
      std::string typed;
      std::getline(in, typed);
      product->send(typed);
      product->wait_for("> " + typed, 10000);
      std::filesystem::remove(console_file);
    }
  }
  browser.join();
  product->send("quit");
  const int exit_code = product->finish();
  std::printf("%s", r.out.c_str());
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("FAILED"), std::string::npos) << r.out;
  EXPECT_EQ(exit_code, 0) << product->output();
}

}  // namespace
