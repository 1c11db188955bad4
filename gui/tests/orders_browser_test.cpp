// The day's orders, their cancellation one by one and all at once, and the
// costs of a position, on the desk page in a real headless Chromium against
// the real product (desk_page/tests/orders_browser.mjs drives the page);
// also against a database built to the contract's letter
// (letter_database.so), whose desk falls back to slot 15. Screenshots land
// in the build directory's desk_screenshots/orders/.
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

// Puts the real database module, or the letter one in front of it, in the
// world's program directory as "database.so".
void use_database(product_world& world, bool letter) {
  const std::string program = world.program();
  std::filesystem::remove(program + "database.so");
  std::filesystem::remove(program + "database_real.so");
  const std::string real = test_support::build_program_dir() + "database.so";
  if (!letter) {
    std::filesystem::create_symlink(real, program + "database.so");
    return;
  }
  std::filesystem::create_symlink(LETTER_DATABASE, program + "database.so");
  std::filesystem::create_symlink(real, program + "database_real.so");
}

TEST(orders_browser, the_days_orders_and_the_costs_of_a_position_in_chromium) {
  product_world world;
  world.write_account(default_account_settings(1));  // the period starts on 2010-01-05
  ASSERT_TRUE(world.start_server());
  auto product = std::make_unique<desk_test::live_product>(world);
  const std::string line = product->wait_for("http://127.0.0.1:");
  ASSERT_FALSE(line.empty()) << product->output();

  const std::string shots = std::string(DESK_SCREENSHOT_DIR) + "/orders";
  std::filesystem::create_directories(shots);
  for (const char* f : {"end_program", "console_command", "restart_program", "restart_address"})
    std::filesystem::remove(shots + "/" + f);
  test_support::process_options options;
  options.args = {"node", std::string(DESK_WEB_SOURCE) + "/tests/orders_browser.mjs", line.substr(line.find("http://")),
                  shots};
  options.working_dir = DESK_WEB_SOURCE;
  options.timeout_ms = 240000;
  test_support::process_result r;
  std::atomic<bool> script_ended{false};
  std::thread browser([&] {
    r = test_support::run_process("/usr/bin/env", options);
    script_ended = true;
  });
  // The script leaves a file for what it needs of the program: a console
  // line ("console_command"), a restart ("restart_program", saying
  // "letter" for the letter database), the end ("end_program"); each file
  // goes once done.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeout_ms);
  const std::string console_file = shots + "/console_command", restart_file = shots + "/restart_program";
  while (!std::filesystem::exists(shots + "/end_program") && !script_ended &&
         std::chrono::steady_clock::now() < until) {
    product->wait_for("\x01", 50);  // keeps reading the output
    if (std::filesystem::exists(console_file)) {
      std::ifstream in(console_file);
      std::string typed;
      std::getline(in, typed);
      product->send(typed);
      product->wait_for("> " + typed, 10000);
      std::filesystem::remove(console_file);
    }
    if (std::filesystem::exists(restart_file)) {
      std::ifstream in(restart_file);
      std::string kind;
      std::getline(in, kind);
      product->send("quit");
      EXPECT_EQ(product->finish(), 0);
      use_database(world, kind == "letter");
      product = std::make_unique<desk_test::live_product>(world);
      const std::string again = product->wait_for("http://127.0.0.1:");
      EXPECT_FALSE(again.empty()) << product->output();
      const std::string address_file = shots + "/restart_address";
      std::ofstream(address_file + ".part") << (again.empty() ? std::string() : again.substr(again.find("http://")));
      std::filesystem::rename(address_file + ".part", address_file);
      std::filesystem::remove(restart_file);
    }
  }
  product->send("quit");
  const int exit_code = product->finish();
  browser.join();
  std::filesystem::remove(shots + "/end_program");
  std::printf("%s", r.out.c_str());
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("FAILED"), std::string::npos) << r.out;
  EXPECT_EQ(exit_code, 0) << product->output();
}

}  // namespace
