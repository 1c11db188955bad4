// The real center program, started as a process.
#include <gtest/gtest.h>

#include "center/tests/host_fixture.h"
#include "tests/fakes/program_world.h"

#include <sstream>
#include "tests/test_support/scratch_dir.h"
#include "tests/test_support/subprocess.h"
#include "tests/test_support/utf8.h"

namespace {

using test_support::process_options;
using test_support::run_process;

std::string center_path() { return test_support::build_program_dir() + "center"; }

const std::string startup_error_line = test_support::utf8(
    u8"[Tarsel 股票实验室启动错误] 运行错误，缺少运行参数。请用桌面图标、开始菜单中的快捷方式运行程序或直接运行"
    u8"\"Tarsel 股票实验室.EXE\"，如果问题依旧请卸载并重新安装或暂时关闭与该软件不兼容的程序。\n");

TEST(center_process, command_line_needs_blank_hyphen_go) {
  struct command_case {
    std::vector<std::string> args;
    bool starts;
  };
  const std::vector<command_case> cases = {
      {{"-go"}, true},  {{"x", "-go", "y"}, true}, {{"-gopher"}, true},  // " -go" anywhere, as a substring
      {{"-GO"}, false}, {{"a-go"}, false},        {{}, false},          {{"-Go"}, false},
  };
  for (const command_case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += " " + a;
    SCOPED_TRACE("center" + joined);
    host_fixture fixture;
    process_options options;
    options.args = c.args;
    options.env = {{"TARSEL_PROGRAM_DIR", fixture.dir()}, {"REC_LOG", fixture.log_path()}};
    auto result = run_process(center_path(), options);
    ASSERT_TRUE(result.started);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0);
    if (c.starts) {
      EXPECT_EQ(result.err, "");
      ASSERT_FALSE(fixture.log().empty());
      EXPECT_EQ(fixture.log().back(), "close 1");
    } else {
      // The box text is GBK inside the program and UTF-8 on the terminal.
      EXPECT_EQ(result.err, startup_error_line);
      EXPECT_TRUE(fixture.log().empty());  // nothing was loaded
    }
  }
}

TEST(center_process, a_missing_module_is_reported_and_the_program_ends_with_zero) {
  host_fixture fixture;
  fixture.remove_module(5);
  process_options options;
  options.args = {"-go"};
  options.env = {{"TARSEL_PROGRAM_DIR", fixture.dir()}, {"REC_LOG", fixture.log_path()}};
  auto result = run_process(center_path(), options);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "[Error] Failed to load schedule.so!\n");
  EXPECT_EQ(fixture.log().back(), "close 1");
}

// The real modules in a program directory, against a loopback vendor
// server, ended by "quit" or by closing standard input.
TEST(center_process, runs_the_real_modules_and_quits_on_request) {
  for (const char* input : {"quit\n", ""}) {
    SCOPED_TRACE(input);
    program_world world;
    const std::string trace = world.dir() + "trace";
    process_options options;
    options.args = {"-go"};
    options.working_dir = world.dir();
    options.env = {{"TARSEL_PROGRAM_DIR", world.dir()}, {"TARSEL_DEBUG", trace}};
    options.input = input;
    auto result = run_process(world.dir() + "center", options);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    std::string host_lines;
    std::istringstream lines(world.program().read("trace"));
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("[center]", 0) == 0) host_lines += line + "\n";
    const std::string expected =
        "[center] opened herald.so\n[center] opened signin.so\n[center] opened database.so\n"
        "[center] opened formula.so\n[center] opened schedule.so\n[center] opened gui.so\n"
        "[center] start\n[center] stop\n"
        "[center] closed gui.so\n[center] closed schedule.so\n[center] closed formula.so\n"
        "[center] closed database.so\n[center] closed signin.so\n[center] closed herald.so\n";
    EXPECT_EQ(host_lines, expected);
    EXPECT_GE(world.server().request_count("/webcfg.txt"), 1u);  // the database fetched its server list
    EXPECT_GE(world.server().request_count("/data/tl.db"), 1u);  // and its calendar
  }
}

}  // namespace
