// The whole producer side as a person runs it: tarsel_market makes the
// sample market, tarsel_vendor serves it (its database's users made with its
// users subcommand), and the product, started as "center -go" from a program
// directory whose general.cfg names that server, loads its server list and
// its trading calendar from it and ends on "quit".
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "module_api/module_api.h"
#include "tests/test_support/scratch_dir.h"
#include "tests/test_support/subprocess.h"
#include "tools/tests/running_program.h"

namespace {

using test_support::scratch_dir;

TEST(sample_world, center_starts_against_the_generated_market_and_the_vendor_server) {
  scratch_dir dir;
  const std::string build = test_support::build_program_dir();

  test_support::process_options generate;
  generate.args = {"--out", dir / "market", "--size", "tiny", "--quiet"};
  auto generated = test_support::run_process(build + "tarsel_market", generate);
  ASSERT_EQ(generated.exit_code, 0) << generated.err;

  test_support::process_options add_user;
  add_user.args = {"users", "add", "b", "--database", dir / "vendor.db"};
  add_user.input = "tovqan\n";
  ASSERT_EQ(test_support::run_process(build + "tarsel_vendor", add_user).exit_code, 0);

  tools_test::running_program server(build + "tarsel_vendor",
                                     {"serve", "--root", dir / "market", "--port", "0", "--database", dir / "vendor.db",
                                      "--request-log", dir / "requests.log"});
  const std::string line = server.wait_for_line("listening on ");
  ASSERT_FALSE(line.empty()) << server.output();
  const std::string url = line.substr(13, line.find(' ', 13) - 13);

  // An installed program directory: the build's programs and modules, and
  // a general.cfg that names the server.
  const std::string program = dir / "program/";
  std::filesystem::create_directories(program);
  for (const char* file : {"center", "launch", "libtarsel_platform.so", "appver.txt"})
    std::filesystem::create_symlink(build + file, program + file);
  for (unsigned i = 1; i < MODULE_COUNT; ++i)
    std::filesystem::create_symlink(build + module_file_names[i], program + module_file_names[i]);
  dir.write("program/general.cfg", "[login]\nserver=0\n[install]\nweb_server=" + url + "\nweb_site=" + url +
                                       "\ndata_host=127.0.0.1\nguest_user=b\nguest_password=tovqan\nhttp_timeout=10\n");

  test_support::process_options run;
  run.args = {"-go"};
  run.working_dir = program;
  run.env = {{"TARSEL_PROGRAM_DIR", program}};
  run.input = "quit\n";
  auto center = test_support::run_process(program + "center", run);
  EXPECT_FALSE(center.timed_out);
  EXPECT_EQ(center.exit_code, 0) << center.err;
  EXPECT_EQ(center.err, "");
  EXPECT_EQ(server.stop(), 0);

  // The server list and the calendar came from the server; the local copy
  // of the calendar is the generated one.
  const std::string log = dir.read("requests.log");
  EXPECT_NE(log.find(" GET /webcfg.txt 200 "), std::string::npos) << log;
  EXPECT_NE(log.find(" GET /data/tl.db 200 "), std::string::npos) << log;
  EXPECT_EQ(dir.read("program/data/tl.db"), dir.read("market/data/tl.db"));
  EXPECT_FALSE(dir.read("program/data/tl.db").empty());
}

}  // namespace
