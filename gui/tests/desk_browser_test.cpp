// The trading desk page in a real headless Chromium against the real
// product: the product runs here (center -go against the reference vendor
// server), the page is driven by desk_page/tests/desk_browser.mjs (puppeteer-core
// with Debian's chromium). Screenshots land in the build directory's
// desk_screenshots/.
//
// The data server's stock list names 600000 with markup, as a hostile data
// server could: the page must show it as text. When the script has done
// what needs the program, it leaves the file "end_program" in the
// screenshot directory; the program is then ended, and the script checks
// what the page says about that. Other files it leaves there ask for a
// console line, a restart, or a damaged watch list file (see below).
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

// Exactly the 28 bytes of a list record's name field.
constexpr const char* hostile_name = "<img src=x onerror=alert(1)>";

// Renames 600000 in a packed stock list of the served market.
void rename_in_list(const std::string& packed, const std::string& scratch) {
  const std::string pack = test_support::build_program_dir() + "tarsel_pack";
  test_support::process_options unpack;
  unpack.args = {"unpack", packed, scratch};
  ASSERT_EQ(test_support::run_process(pack, unpack).exit_code, 0);
  std::FILE* f = std::fopen(scratch.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string records;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) records.append(buffer, n);
  std::fclose(f);
  const std::size_t at = records.find("600000");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(std::string(hostile_name).size(), 28u);
  records.replace(at + 10, 28, hostile_name);
  f = std::fopen(scratch.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(records.data(), 1, records.size(), f);
  std::fclose(f);
  test_support::process_options repack;
  repack.args = {"pack", scratch, packed};
  ASSERT_EQ(test_support::run_process(pack, repack).exit_code, 0);
}

TEST(desk_browser, the_desk_page_in_chromium) {
  product_world world;
  const account_settings start = default_account_settings(1);  // the period starts on 2010-01-05
  world.write_account(start);
  rename_in_list(world.market() + "data/sh.txt", world.dir() / "sh_data.plain");
  rename_in_list(world.market() + "sh.txt", world.dir() / "sh_root.plain");
  ASSERT_TRUE(world.start_server());
  auto product = std::make_unique<desk_test::live_product>(world);
  const std::string line = product->wait_for("http://127.0.0.1:");
  ASSERT_FALSE(line.empty()) << product->output();
  const std::string address = line.substr(line.find("http://"));
  EXPECT_NE(address.find("/#token="), std::string::npos) << address;

  const std::string shots = std::string(DESK_SCREENSHOT_DIR);
  std::filesystem::create_directories(shots);
  const std::string end_marker = shots + "/end_program";
  std::filesystem::remove(end_marker);
  test_support::process_options options;
  options.args = {"node", std::string(DESK_WEB_SOURCE) + "/tests/desk_browser.mjs", address, shots};
  options.working_dir = DESK_WEB_SOURCE;
  options.timeout_ms = 240000;
  test_support::process_result r;
  std::atomic<bool> script_ended{false};
  std::thread browser([&] {
    r = test_support::run_process("/usr/bin/env", options);
    script_ended = true;
  });
  // The program runs until the script asks for its end (or has ended).
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeout_ms);
  // The script types at the console by leaving a line in "console_command";
  // the file goes once the line is sent and its answer read.
  const std::string console_file = shots + "/console_command";
  std::filesystem::remove(console_file);
  // The script asks for a restart by leaving "restart_program": the program
  // quits and runs again (on another free port), and its new address goes
  // into "restart_address".
  const std::string restart_file = shots + "/restart_program";
  const std::string restart_address = shots + "/restart_address";
  std::filesystem::remove(restart_file);
  std::filesystem::remove(restart_address);
  // The script asks for the user's watch list file to be damaged by leaving
  // "damage_watch": three bytes, no whole 4-byte record, are written in
  // its place; the file goes once that is done.
  const std::string damage_file = shots + "/damage_watch";
  std::filesystem::remove(damage_file);
  while (!std::filesystem::exists(end_marker) && std::chrono::steady_clock::now() < until) {
    product->wait_for("\x01", 50);  // keeps reading the output
    if (std::filesystem::exists(console_file)) {
      std::ifstream in(console_file);
      std::string line;
      std::getline(in, line);
      product->send(line);
      product->wait_for("> " + line, 10000);
      std::filesystem::remove(console_file);
    }
    if (std::filesystem::exists(damage_file)) {
      std::ofstream(world.program() + "data/watch_trader.db", std::ios::binary | std::ios::trunc) << "abc";
      std::filesystem::remove(damage_file);
    }
    if (std::filesystem::exists(restart_file)) {
      product->send("quit");
      EXPECT_EQ(product->finish(), 0);
      product = std::make_unique<desk_test::live_product>(world);
      const std::string again = product->wait_for("http://127.0.0.1:");
      EXPECT_FALSE(again.empty()) << product->output();
      std::ofstream(restart_address + ".part") << (again.empty() ? std::string() : again.substr(again.find("http://")));
      std::filesystem::rename(restart_address + ".part", restart_address);
      std::filesystem::remove(restart_file);
    }
    if (script_ended) break;
  }
  product->send("quit");
  const int exit_code = product->finish();
  browser.join();
  std::filesystem::remove(end_marker);
  std::printf("%s", r.out.c_str());
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("FAILED"), std::string::npos) << r.out;
  EXPECT_EQ(exit_code, 0);
}

}  // namespace
