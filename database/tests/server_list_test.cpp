// The start-up sequence as a real process against a loopback server.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "database/day_date.h"
#include "support/packed_file.h"
#include "tests/http_server.h"
#include "tests/test_support/scratch_dir.h"
#include "tests/test_support/subprocess.h"
#include "tests/test_support/utf8.h"

namespace {

using test_support::http_fault;
using test_support::utf8;

std::string packed(const std::string& content) {
  std::vector<std::uint8_t> out;
  EXPECT_TRUE(pack_content(reinterpret_cast<const std::uint8_t*>(content.data()), content.size(),
                           windows_file_time_now(), &out));
  return std::string(out.begin(), out.end());
}

std::string calendar_content(std::initializer_list<day_date> days) {
  std::string bytes;
  for (const day_date& d : days) bytes.append(reinterpret_cast<const char*>(&d), sizeof d);
  return bytes;
}

struct startup {
  test_support::scratch_dir program;
  test_support::http_test_server server;

  startup(const std::string& login_server = "0") {
    program.write("general.cfg", "[login]\nserver=" + login_server + "\n[install]\nweb_server=" + server.base_url() +
                                     "\nhttp_timeout=5\n");
  }
  test_support::scratch_dir temp;  // TMPDIR of the probe
  test_support::process_result run() {
    test_support::process_options options;
    options.env = {{"TARSEL_PROGRAM_DIR", program.path()}, {"TMPDIR", temp.path()}};
    return test_support::run_process(test_support::test_bin_dir() + "server_list_probe", options);
  }
};

TEST(server_list, fills_the_groups_runs_the_version_check_and_loads_the_calendar) {
  startup s;
  const std::string self = s.server.base_url();
  s.server.put("/webcfg.txt",
               "[version]\nyear=2026\nsp=1\n"
               "[wt_host]\nnum=3\nwt_host_1=" + self + "\nwt_host_3=http://a.b/\n"  // entry 2 is missing
               "[dx_host]\nnum=12\ndx_host_1=http://127.0.0.1:1/\n");           // two-digit num: ignored
  s.server.put("/data/tl.db", packed(calendar_content({day_date::make(2009, 12, 31), day_date::make(2010, 1, 4),
                                                        day_date::make(2010, 1, 5)}) + "xy"));
  auto result = s.run();
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "wt " + self + " http://a.b/\ndx\n"
                        "days 3 " + std::to_string(make_date_key(2009, 12, 31)) + " " +
                        std::to_string(make_date_key(2010, 1, 5)) + "\nhost " + self + "\nadjust 1\n"
                        "order " + self + " http://a.b/\n"
                        "herald version_check\n");
}

TEST(server_list, entries_need_eleven_characters_and_the_preferred_group_may_fall_back) {
  startup s("1");
  const std::string self = s.server.base_url();
  s.server.put("/webcfg.txt", "[wt_host]\nnum=2\nwt_host_1=http://ab/\nwt_host_2=" + self +
                                  "\n[dx_host]\nnum=1\ndx_host_1=\n");
  s.server.put("/data/tl.db", packed(calendar_content({day_date::make(2010, 1, 4)})));
  auto result = s.run();
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // http://ab/ has 10 characters; dx is empty, so server=1 falls back to wt.
  EXPECT_EQ(result.out.substr(0, result.out.find("\ndays")), "wt " + self + "\ndx");
  EXPECT_NE(result.out.find("\nhost " + self + "\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\norder " + self + "\n"), std::string::npos) << result.out;  // dx is empty
}

TEST(server_list, with_the_second_group_preferred_downloads_fail_over_to_the_first) {
  startup s("1");
  const std::string self = s.server.base_url(), dead = "http://127.0.0.1:1/";
  s.server.put("/webcfg.txt", "[wt_host]\nnum=1\nwt_host_1=" + self + "\n[dx_host]\nnum=1\ndx_host_1=" + dead + "\n");
  s.server.put("/data/tl.db", packed(calendar_content({day_date::make(2010, 1, 4)})));
  auto result = s.run();
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("\ndays 1 "), std::string::npos) << result.out;  // the calendar came from wt
  // The data server in use (calendar slot 9, all that other modules see of
  // the servers) is the one that answered, not the dead preferred one.
  EXPECT_NE(result.out.find("\nhost " + self + "\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\norder " + dead + " " + self + "\n"), std::string::npos) << result.out;
}

TEST(server_list, a_web_server_setting_without_its_closing_slash_still_finds_the_list) {
  startup s;
  std::string web_server = s.server.base_url();
  web_server.pop_back();  // "http://127.0.0.1:<port>"
  s.program.write("general.cfg", "[login]\nserver=0\n[install]\nweb_server=" + web_server + "\nhttp_timeout=5\n");
  s.server.put("/webcfg.txt", "[wt_host]\nnum=1\nwt_host_1=" + s.server.base_url() + "\n");
  s.server.put("/data/tl.db", packed(calendar_content({day_date::make(2010, 1, 4)})));
  auto result = s.run();
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_NE(result.out.find("\ndays 1 "), std::string::npos) << result.out;
  EXPECT_EQ(s.server.request_count("/webcfg.txt"), 1u);
}

bool empty_dir(const std::string& path) {
  return std::filesystem::is_empty(std::filesystem::path(path));
}

TEST(server_list, fatal_and_tolerated_start_up_failures) {
  struct failure_case {
    const char* name;
    bool serve_list;
    std::string calendar;  // served as data/tl.db unless empty
    std::string err;       // what the person sees
    bool started;          // the probe got to print its findings
    std::string days;
    std::string list = "";  // served as webcfg.txt when serve_list; empty: one entry naming the server
    std::optional<test_support::http_scripted_reply> calendar_reply = std::nullopt;
  };
  const std::vector<failure_case> cases = {
      {"no server list", false, "", utf8(u8"[database] 不能获取数据服务器列表信息 请联系管理员或者稍后再试\n"), false, ""},
      {"no calendar", true, "", utf8(u8"[提示] 下载 data/tl.db 失败,请稍后再试.\n"), false, ""},
      {"calendar not unpackable", true, std::string("\x87\x78", 2) + std::string(17, '\0') + "garbage",
       "[database] read dapan error\n", true, "days 0"},
      {"a list naming no usable data server", true, "",
       utf8(u8"[database] 数据服务器列表中没有可用的数据服务器 请联系管理员或者稍后再试\n"), false, "",
       "[wt_host]\nnum=2\nwt_host_1=http://x/\n[dx_host]\nnum=12\ndx_host_1=http://127.0.0.1:1/\n"},
      {"an error page for the calendar", true, "", utf8(u8"[提示] 下载 data/tl.db 失败,请稍后再试.\n"), false, "", "",
       test_support::http_scripted_reply{200, "<html>error 22 b</html>", {}}},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.name);
    startup s;
    if (c.serve_list)
      s.server.put("/webcfg.txt",
                   c.list.empty() ? "[wt_host]\nnum=1\nwt_host_1=" + s.server.base_url() + "\n" : c.list);
    if (!c.calendar.empty()) s.server.put("/data/tl.db", c.calendar);
    if (c.calendar_reply) s.server.script("/data/tl.db", *c.calendar_reply);
    auto result = s.run();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, c.err);
    EXPECT_TRUE(empty_dir(s.temp.path())) << "a start, failed or not, leaves no temporary folder";
    if (c.calendar_reply) {
      // The error page was not kept: the next start asks again and starts.
      EXPECT_FALSE(std::filesystem::exists(s.program / "data/tl.db"));
      s.server.unscript("/data/tl.db");
      s.server.put("/data/tl.db", packed(calendar_content({day_date::make(2009, 3, 4)})));
      auto again = s.run();
      EXPECT_EQ(again.err, "");
      EXPECT_NE(again.out.find("days 1"), std::string::npos) << again.out;
    }
    EXPECT_EQ(result.out.find("wt") == 0, c.started) << result.out;
    if (c.started) {
      EXPECT_NE(result.out.find(c.days), std::string::npos) << result.out;
    }
  }
}

// A newer calendar announced and then served badly: the start goes on with
// the good local copy and says the update failed.
TEST(server_list, a_badly_served_newer_calendar_starts_from_the_local_copy) {
  const std::uint64_t now = windows_file_time_now();
  auto packed_at = [](std::uint64_t time, const std::string& content) {
    std::vector<std::uint8_t> out;
    EXPECT_TRUE(pack_content(reinterpret_cast<const std::uint8_t*>(content.data()), content.size(), time, &out));
    return std::string(out.begin(), out.end());
  };
  const std::string local = packed_at(now - 10'000'000, calendar_content({day_date::make(2009, 3, 4)}));
  std::string newer = packed_at(now, calendar_content({day_date::make(2010, 1, 4), day_date::make(2010, 1, 5)}));
  std::string longer_than_its_header = newer;
  longer_than_its_header[10] = 1;  // content size 1 (little-endian), far less than the stream holds
  for (int i = 11; i < 14; ++i) longer_than_its_header[std::size_t(i)] = 0;
  const struct {
    const char* name;
    std::string served;
  } cases[] = {
      {"a damaged stream", newer.substr(0, 19) + std::string(newer.size() - 19, '\x55')},
      {"a cut copy", newer.substr(0, newer.size() - 3)},
      {"a body longer than its header allows", longer_than_its_header},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startup s;
    s.server.put("/webcfg.txt", "[wt_host]\nnum=1\nwt_host_1=" + s.server.base_url() + "\n");
    s.program.write("data/tl.db", local);
    s.server.put("/data/tl.db", c.served);
    auto result = s.run();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, utf8(u8"[提示] 更新 data/tl.db 失败,使用本地的副本.\n"));
    EXPECT_EQ(result.out.find("wt"), 0u) << result.out;
    EXPECT_NE(result.out.find("\ndays 1 " + std::to_string(make_date_key(2009, 3, 4))), std::string::npos)
        << result.out;
    EXPECT_EQ(s.program.read("data/tl.db"), local);
    EXPECT_GE(s.server.request_count("/data/tl.db"), 2u);  // the probe and the download
  }
}

}  // namespace
