// The reference vendor server against the product's own HTTP fetcher, data
// file update and INI reader, on loopback; and the tarsel_vendor program run
// as a real process (users subcommand, serve, stop on SIGTERM).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "platform/ini_reader.h"
#include "support/config_file.h"
#include "support/data_file_update.h"
#include "support/http_fetcher.h"
#include "support/packed_file.h"
#include "tests/test_support/scratch_dir.h"
#include "tests/test_support/subprocess.h"
#include "tests/test_support/utf8.h"
#include "tools/tests/running_program.h"
#include "tools/tests/vendor_test_db.h"
#include "tools/vendor/users_file.h"
#include "tools/vendor/vendor_server.h"

namespace {

using test_support::scratch_dir;

std::string packed(std::uint64_t packed_time, const std::string& content) {
  std::vector<std::uint8_t> out;
  EXPECT_TRUE(pack_content(reinterpret_cast<const std::uint8_t*>(content.data()), content.size(), packed_time, &out));
  return std::string(out.begin(), out.end());
}

std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The check memory of the data file update is process-wide: each test uses
// file names of its own.
std::string unique_name(const std::string& stem) {
  static std::atomic<int> counter{0};
  return stem + "_" + std::to_string(++counter) + ".db";
}

std::string ini_value(const std::string& path, const char* section, const char* key) {
  config_file file;
  file.set_path(path);
  return file.read_value(section, key);
}

// A served tree, a users file with the guest account and a started server.
struct vendor_fixture : ::testing::Test {
  scratch_dir dir;
  std::unique_ptr<vendor_server> server;
  std::string base;
  const std::uint64_t t0 = 133000000000000000ull;  // a file time in 2022

  void SetUp() override {
    dir.write("root/data/tl.db", packed(t0, std::string(400, '\x11')));
    dir.write("root/sh.txt", packed(t0, "600000"));
    ASSERT_TRUE(tools_test::put_users(dir / "vendor.db", {{"b", "tovqan"}, {"trader", "s3cret-pass"}}));
    std::string error;

    vendor_settings s;
    s.port = 0;
    s.root = dir / "root";
    s.database.file = dir / "vendor.db";
    s.request_log_path = dir / "requests.log";
    s.dx_hosts = {"http://127.0.0.1:9/"};
    s.version.year = 2026;
    s.version.sp = 2;
    s.version.descriptions = {test_support::utf8(u8"新版本增加了交易模式的说明")};
    server = std::make_unique<vendor_server>(s);
    ASSERT_TRUE(server->start(&error)) << error;
    base = server->base_url();
    ASSERT_EQ(base, "http://127.0.0.1:" + std::to_string(server->port()) + "/");
  }

  std::string fetch_text(const std::string& relative) {
    std::vector<std::uint8_t> body;
    EXPECT_TRUE(http_get_range(base + relative, &body, 0, 0)) << relative;
    return text_of(body);
  }
};

TEST_F(vendor_fixture, data_files_whole_and_in_ranges) {
  const std::string file = dir.read("root/data/tl.db");
  std::vector<std::uint8_t> whole, probe, tail, cut;
  ASSERT_TRUE(http_get_range(base + "data/tl.db", &whole, 0, 0));
  EXPECT_EQ(text_of(whole), file);
  ASSERT_TRUE(http_get_range(base + "data/tl.db", &probe, 0, 19));
  EXPECT_EQ(text_of(probe), file.substr(0, 19));
  ASSERT_TRUE(http_get_range(base + "data/tl.db", &tail, 10, 0));
  EXPECT_EQ(text_of(tail), file.substr(10));
  ASSERT_TRUE(http_get_range(base + "data/tl.db", &cut, 5, 100000));  // cut to the end
  EXPECT_EQ(text_of(cut), file.substr(5));
  std::vector<std::uint8_t> list;
  ASSERT_TRUE(http_get_range(base + "sh.txt", &list, 0, 0));  // the lists' direct-download address
  EXPECT_EQ(text_of(list), dir.read("root/sh.txt"));

  std::vector<std::uint8_t> none;
  EXPECT_FALSE(http_get_range(base + "data/missing.db", &none, 0, 19));
  EXPECT_FALSE(http_get_range(base + "data/", &none, 0, 0));
  EXPECT_FALSE(http_get_range(base + "data/%2e%2e/data/tl.db", &none, 0, 0));
  EXPECT_FALSE(http_get_range(base + "data/tl.db", &none, 100000, 19));  // past the end: 416
  EXPECT_TRUE(none.empty());
}

TEST_F(vendor_fixture, answers_carry_exact_lengths_and_no_caching_headers) {
  httplib::Client client("127.0.0.1", server->port());
  const std::string file = dir.read("root/data/tl.db");
  auto ranged = client.Get("/data/tl.db", {{"Range", "bytes=0-18"}, {"Accept-Encoding", "gzip, deflate"}});
  ASSERT_TRUE(ranged);
  EXPECT_EQ(ranged->status, 206);
  EXPECT_EQ(ranged->get_header_value("Content-Length"), "19");
  EXPECT_EQ(ranged->get_header_value("Content-Range"), "bytes 0-18/" + std::to_string(file.size()));
  EXPECT_EQ(ranged->get_header_value("Content-Type"), "application/octet-stream");
  auto whole = client.Get("/data/tl.db", {{"Accept-Encoding", "gzip"}});
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body, file);
  EXPECT_FALSE(whole->has_header("Content-Encoding"));
  EXPECT_FALSE(whole->has_header("Content-Range"));
  auto config = client.Get("/webcfg.txt", {{"Accept-Encoding", "gzip"}});
  ASSERT_TRUE(config);
  EXPECT_FALSE(config->has_header("Content-Encoding"));
  EXPECT_EQ(config->get_header_value("Content-Length"), std::to_string(config->body.size()));
  for (const auto* r : {&ranged, &whole, &config})
    for (const char* name : {"Cache-Control", "Expires", "ETag", "Last-Modified", "Pragma"})
      EXPECT_FALSE((*r)->has_header(name)) << name;
  auto beyond = client.Get("/data/tl.db", {{"Range", "bytes=5000-"}});
  ASSERT_TRUE(beyond);
  EXPECT_EQ(beyond->status, 416);
  EXPECT_EQ(beyond->get_header_value("Content-Range"), "bytes */" + std::to_string(file.size()));
  auto head = client.Head("/data/tl.db");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(file.size()));
}

TEST_F(vendor_fixture, freshness_through_the_data_file_update) {
  // Same packing time: kept; newer on the server: downloaded; older: kept.
  struct step {
    std::uint64_t server_time;
    int need;
  } steps[] = {{t0, 0}, {t0 + 10000000, 1}, {t0 - 10000000, -1}};
  for (const step& s : steps) {
    const std::string name = unique_name("fresh");
    dir.write("root/data/" + name, packed(s.server_time, "server copy " + std::to_string(s.server_time)));
    dir.write("local/" + name, packed(t0, "local copy"));
    int need = 99;
    ASSERT_TRUE(update_db_file(base + "data/" + name, dir / ("local/" + name), &need));
    EXPECT_EQ(need, s.need) << s.server_time;

    const std::string other = unique_name("fresh");
    const std::string local_before = packed(t0, "local copy");
    dir.write("root/data/" + other, dir.read("root/data/" + name));
    dir.write("local/" + other, local_before);
    ASSERT_TRUE(fetch_from_server(base + "data/" + other, dir / ("local/" + other)));
    std::vector<std::uint8_t> content;
    ASSERT_TRUE(read_packed_file(dir / ("local/" + other), &content));
    if (s.need == 1) {
      EXPECT_EQ(dir.read("local/" + other), dir.read("root/data/" + other));
      EXPECT_EQ(text_of(content), "server copy " + std::to_string(s.server_time));
    } else {
      EXPECT_EQ(dir.read("local/" + other), local_before);
      EXPECT_EQ(text_of(content), "local copy");
    }
  }
  // No local copy: downloaded whole.
  const std::string fresh = unique_name("fresh");
  dir.write("root/data/" + fresh, packed(t0, "first download"));
  ASSERT_TRUE(fetch_from_server(base + "data/" + fresh, dir / ("local/" + fresh)));
  EXPECT_EQ(dir.read("local/" + fresh), dir.read("root/data/" + fresh));
}

TEST_F(vendor_fixture, webcfg_names_the_groups_and_the_published_version) {
  ASSERT_TRUE(http_get_to_file(base + "webcfg.txt", dir / "webcfg.txt"));
  const std::string path = dir / "webcfg.txt";
  EXPECT_EQ(ini_value(path, "wt_host", "num"), "1");
  EXPECT_EQ(ini_value(path, "wt_host", "wt_host_1"), base);
  EXPECT_EQ(ini_value(path, "dx_host", "num"), "1");
  EXPECT_EQ(ini_value(path, "dx_host", "dx_host_1"), "http://127.0.0.1:9/");
  EXPECT_EQ(ini_value(path, "version", "year"), "2026");
  EXPECT_EQ(ini_value(path, "version", "sp"), "2");
  EXPECT_EQ(ini_value(path, "version", "num"), "1");
  EXPECT_EQ(ini_value(path, "version", "des_1"), "新版本增加了交易模式的说明");  // GBK
  // The group's server answers the calendar.
  std::vector<std::uint8_t> calendar;
  EXPECT_TRUE(http_get_range(ini_value(path, "wt_host", "wt_host_1") + "data/tl.db", &calendar, 0, 19));
}

TEST_F(vendor_fixture, sign_in_and_session_check) {
  auto sign_in = [&](const std::string& user, const std::string& pass, std::string* session) {
    const std::string reply = dir / "reply.txt";
    EXPECT_TRUE(http_get_to_file(base + "mytarsel/soft_login_new2.php?user=" + user + "&pass=" + pass +
                                     "&mac=0a1b2c3d4e5f",
                                 reply));
    *session = ini_value(reply, "INFO", "session");
    return ini_value(reply, "INFO", "loginstate");
  };
  auto check = [&](const std::string& user, const std::string& session) {
    return fetch_text("mytarsel/check_session.php?user=" + user + "&session=" + session);
  };

  std::string first, second, refused;
  ASSERT_EQ(sign_in("trader", md5_hex_of("s3cret-pass"), &first), "1");
  ASSERT_EQ(first.size(), 32u);
  EXPECT_EQ(check("trader", first), "true");
  EXPECT_EQ(check("b", first), "false");
  EXPECT_EQ(check("trader", "0"), "false");

  ASSERT_EQ(sign_in("trader", md5_hex_of("s3cret-pass"), &second), "1");
  EXPECT_NE(first, second);
  EXPECT_EQ(check("trader", first), "false");  // a newer sign-in ended it
  EXPECT_EQ(check("trader", second), "true");

  EXPECT_EQ(sign_in("trader", md5_hex_of("wrong"), &refused), "0");
  EXPECT_EQ(refused, "");
  EXPECT_EQ(sign_in("nobody", md5_hex_of("s3cret-pass"), &refused), "0");
  EXPECT_EQ(sign_in("trader", "s3cret-pass", &refused), "0");  // the clear password is not the digest
  EXPECT_EQ(check("trader", second), "true");                  // refused sign-ins end nothing

  std::string guest;
  EXPECT_EQ(sign_in("b", md5_hex_of("tovqan"), &guest), "1");

  // A user added while the server runs can sign in at once.
  ASSERT_TRUE(tools_test::put_users(dir / "vendor.db", {{"late", "later"}}));
  std::string late;
  EXPECT_EQ(sign_in("late", md5_hex_of("later"), &late), "1");

  // The request log has one line per request and no secret.
  const std::string log = dir.read("requests.log");
  EXPECT_EQ(log.find(md5_hex_of("s3cret-pass")), std::string::npos) << log;
  EXPECT_EQ(log.find(first), std::string::npos) << log;
  EXPECT_EQ(log.find(second), std::string::npos) << log;
  EXPECT_NE(log.find(" GET /mytarsel/soft_login_new2.php?user=trader&pass=***&mac=0a1b2c3d4e5f 200 "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" GET /mytarsel/check_session.php?user=trader&session=*** 200 4"), std::string::npos) << log;
}

TEST_F(vendor_fixture, usage_reports_are_kept_with_their_fields) {
  EXPECT_EQ(fetch_text("mytarsel/info_post.php?username=%D5%C5%C8%FD&type=login"), "ok");
  EXPECT_EQ(fetch_text("mytarsel/info_post.php?username=a&runmode=2&time=20100104&type=useraction"), "ok");
  EXPECT_EQ(fetch_text("mytarsel/info_post.php?mac=0a1b2c3d4e5f&type=unstall"), "ok");
  const std::vector<nlohmann::json> lines = tools_test::kept_reports(dir / "vendor.db");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["type"], "login");
  EXPECT_EQ(lines[0]["fields"]["username"], test_support::utf8(u8"张三"));
  EXPECT_EQ(lines[1]["fields"]["runmode"], "2");
  EXPECT_EQ(lines[1]["fields"]["time"], "20100104");
  EXPECT_EQ(lines[2]["type"], "unstall");
  EXPECT_EQ(lines[2]["fields"]["mac"], "0a1b2c3d4e5f");
}

TEST(vendor_program, users_subcommand_then_serve_until_terminated) {
  scratch_dir dir;
  const std::string program = test_support::build_program_dir() + "tarsel_vendor";
  dir.write("market/data/tl.db", packed(133000000000000000ull, std::string(40, '\x22')));
  dir.write("vendor.cfg", "[server]\nport=0\nroot=market\nrequest_log=requests.log\n[version]\nyear=2026\nsp=1\n");

  test_support::process_options add;
  add.args = {"users", "add", "trader", "--config", dir / "vendor.cfg"};  // [database] file= default: vendor.db
  add.input = "pass word\n";
  auto added = test_support::run_process(program, add);
  ASSERT_EQ(added.exit_code, 0) << added.err;
  test_support::process_options add_md5;
  add_md5.args = {"users", "add", "b", "--md5", "--database", dir / "vendor.db"};
  add_md5.input = md5_hex_of("tovqan") + "\n";
  ASSERT_EQ(test_support::run_process(program, add_md5).exit_code, 0);
  test_support::process_options list;
  list.args = {"users", "list", "--database", dir / "vendor.db"};
  auto listed = test_support::run_process(program, list);
  EXPECT_EQ(listed.out, "b\ntrader\n");
  EXPECT_EQ(dir.read("vendor.db").find("pass word"), std::string::npos);

  test_support::process_options bad;
  bad.args = {"users", "add", "x", "--md5", "--database", dir / "vendor.db"};
  bad.input = "not a digest\n";
  EXPECT_EQ(test_support::run_process(program, bad).exit_code, 1);
  test_support::process_options wrong;
  wrong.args = {"serve", "--bogus"};
  EXPECT_EQ(test_support::run_process(program, wrong).exit_code, 2);
  test_support::process_options gone;  // users and reports moved into the database
  gone.args = {"serve", "--users", dir / "users.txt"};
  auto refused = test_support::run_process(program, gone);
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_NE(refused.err.find("users import"), std::string::npos) << refused.err;

  tools_test::running_program serving(program, {"serve", "--config", dir / "vendor.cfg"});
  ASSERT_TRUE(serving.started());
  const std::string line = serving.wait_for_line("listening on ");
  ASSERT_FALSE(line.empty()) << serving.output();
  const std::string url = line.substr(13, line.find(' ', 13) - 13);
  ASSERT_EQ(url.compare(0, 17, "http://127.0.0.1:"), 0) << url;

  ASSERT_TRUE(http_get_to_file(url + "mytarsel/soft_login_new2.php?user=trader&pass=" + md5_hex_of("pass word") +
                                   "&mac=",
                               dir / "reply.txt"));
  EXPECT_EQ(ini_value(dir / "reply.txt", "INFO", "loginstate"), "1");
  ASSERT_TRUE(http_get_to_file(url + "webcfg.txt", dir / "webcfg.txt"));
  EXPECT_EQ(ini_value(dir / "webcfg.txt", "wt_host", "wt_host_1"), url);
  std::vector<std::uint8_t> header;
  ASSERT_TRUE(http_get_range(url + "data/tl.db", &header, 0, 19));
  EXPECT_EQ(header.size(), 19u);

  EXPECT_EQ(serving.stop(), 0);
  const std::string log = dir.read("requests.log");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
  EXPECT_NE(log.find("GET /data/tl.db 206 19 range=bytes=0-18"), std::string::npos) << log;
}

}  // namespace
