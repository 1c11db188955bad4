// The trading desk page in a real headless Chromium against the real
// product: the product runs here (center -go against the reference vendor
// server), the page is driven by web/tests/desk_browser.mjs (puppeteer-core
// with Debian's chromium). Screenshots land in the build directory's
// desk_screenshots/.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "database/account_settings.h"
#include "gui/tests/live_product.h"
#include "gui/tests/product_world.h"
#include "tests/test_support/subprocess.h"

namespace {

TEST(desk_browser, the_desk_page_in_chromium) {
  product_world world;
  const account_settings start = default_account_settings(1);  // the period starts on 2010-01-05
  world.write_account(start);
  ASSERT_TRUE(world.start_server());
  desk_test::live_product product(world);
  const std::string line = product.wait_for("http://127.0.0.1:");
  ASSERT_FALSE(line.empty()) << product.output();
  const std::string address = line.substr(line.find("http://"));

  const std::string shots = std::string(DESK_SCREENSHOT_DIR);
  std::filesystem::create_directories(shots);
  test_support::process_options options;
  options.args = {std::string(DESK_WEB_SOURCE) + "/tests/desk_browser.mjs", address, shots};
  options.working_dir = DESK_WEB_SOURCE;
  options.timeout_ms = 240000;
  const test_support::process_result r = test_support::run_process("/usr/bin/env", [&] {
    test_support::process_options o = options;
    o.args.insert(o.args.begin(), "node");
    return o;
  }());
  std::printf("%s", r.out.c_str());
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("FAILED"), std::string::npos) << r.out;
  product.send("quit");
  EXPECT_EQ(product.finish(), 0);
}

}  // namespace
