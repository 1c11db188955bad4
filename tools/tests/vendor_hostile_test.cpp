// The reference vendor server against hostile clients on loopback: slow
// clients beside normal ones, endless headers, password guessing, secrets in
// reports, links to hidden entries, ranges the HTTP layer used to refuse.
// Normal requests go through the product's own fetcher with a one-second
// stall limit, so a starved request fails.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/http_fetcher.h"
#include "tests/test_support/loopback_client.h"
#include "tests/test_support/scratch_dir.h"
#include "tools/vendor/data_tree.h"
#include "support/http_front.h"
#include "tools/vendor/report_log.h"
#include "tools/vendor/sign_in_throttle.h"
#include "tools/tests/vendor_test_db.h"
#include "tools/vendor/users_file.h"
#include "tools/vendor/vendor_server.h"

namespace {

using test_support::scratch_dir;


// Sends `request` and reads until the server closes (or `wait_s` pass
// without a byte). What arrived.
std::string talk_over(int fd, const std::string& request, int wait_s = 10) {
  timeval limit{wait_s, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  if (!request.empty()) send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string got;
  char buffer[4096];
  for (;;) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

std::string request_text(const std::string& target, const std::string& extra = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extra + "\r\n";
}

int status_of(const std::string& answer) {
  return answer.compare(0, 9, "HTTP/1.1 ") == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

std::string header_of(const std::string& answer, const std::string& name) {
  const std::string key = "\r\n" + name + ": ";
  const std::size_t at = answer.find(key);
  if (at == std::string::npos) return "(absent)";
  const std::size_t from = at + key.size();
  return answer.substr(from, answer.find("\r\n", from) - from);
}

struct hostile_fixture : ::testing::Test {
  scratch_dir program;
  scratch_dir dir;
  std::unique_ptr<vendor_server> server;
  std::string base;
  std::string file_body = std::string(250, 'd');

  void SetUp() override {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
      unsetenv(name);
    program.write("general.cfg", "[install]\nhttp_timeout=1\n");
    setenv("TARSEL_PROGRAM_DIR", program.path().c_str(), 1);
    dir.write("root/data/f.bin", file_body);
    dir.write("root/.staging/x", "hidden");
    ASSERT_TRUE(tools_test::put_users(dir / "vendor.db", {{"trader", "s3cret-pass"}}));
  }
  void TearDown() override {
    server.reset();
    unsetenv("TARSEL_PROGRAM_DIR");
  }

  vendor_settings settings() {
    vendor_settings s;
    s.port = 0;
    s.root = dir / "root";
    s.database.file = dir / "vendor.db";
    s.request_log_path = dir / "requests.log";
    return s;
  }
  void start(vendor_settings s) {
    server = std::make_unique<vendor_server>(std::move(s));
    std::string error;
    ASSERT_TRUE(server->start(&error)) << error;
    base = server->base_url();
  }
  bool fetch(const std::string& relative, std::string* text = nullptr) {
    std::vector<std::uint8_t> body;
    const bool ok = http_get_range(base + relative, &body, 0, 0);
    if (text) text->assign(body.begin(), body.end());
    return ok;
  }
};

TEST_F(hostile_fixture, slow_clients_do_not_starve_normal_requests) {
  vendor_settings s = settings();
  s.limits.head_deadline_ms = 1500;
  s.limits.max_connections_per_address = 8;
  s.limits.workers = 2;
  start(s);

  // 200 clients from another address, each sending a byte of a request
  // head now and then and never finishing it.
  std::vector<int> slow;
  for (int i = 0; i < 200; ++i) {
    const int fd = test_support::connect_loopback(server->port(), "127.0.0.2", 0);
    ASSERT_GE(fd, 0);
    slow.push_back(fd);
  }
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    const std::string head = "GET /data/f.bin HTTP/1.1\r\nHost: x\r\nX-Slow: ";
    for (std::size_t i = 0; !done; ++i) {
      for (int fd : slow) send(fd, head.data() + (i % head.size()), 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });

  // Normal requests beside them are served, each within the fetcher's
  // one-second stall limit.
  for (int i = 0; i < 20; ++i) {
    std::string text;
    EXPECT_TRUE(fetch("data/f.bin", &text)) << i;
    EXPECT_EQ(text, file_body);
  }
  done = true;
  trickle.join();

  // Every slow connection ends: closed with a 503 to make room for a newer
  // one of its address (the one whose head was awaited longest first), or
  // closed when its head deadline passed.
  int refused = 0;
  for (int fd : slow) {
    const std::string answer = talk_over(fd, "");
    if (status_of(answer) == 503) ++refused;
    else EXPECT_EQ(answer, "");
    close(fd);
  }
  EXPECT_EQ(refused, 200 - 8);
}

TEST_F(hostile_fixture, header_count_and_head_size_are_bounded) {
  start(settings());
  struct row {
    const char* name;
    std::string request;
    int status;
  } rows[] = {
      {"64 headers", request_text("/data/f.bin", [] {
         std::string h;
         for (int i = 0; i < 62; ++i) h += "X-" + std::to_string(i) + ": v\r\n";  // and Host, Connection
         return h;
       }()),
       200},
      {"65 headers", request_text("/data/f.bin", [] {
         std::string h;
         for (int i = 0; i < 63; ++i) h += "X-" + std::to_string(i) + ": v\r\n";
         return h;
       }()),
       431},
      {"a head over 16 KiB", request_text("/data/f.bin", "X-Big: " + std::string(17000, 'b') + "\r\n"), 431},
      {"a long stream of small headers", request_text("/data/f.bin", [] {
         std::string h;
         for (int i = 0; i < 100000; ++i) h += "A: b\r\n";
         return h;
       }()),
       431},
      {"a folded header", request_text("/data/f.bin", "X-A: 1\r\n continued\r\n"), 400},
      {"not HTTP", "hello\r\n\r\n", 400},
      {"a body", "GET /data/f.bin HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", 413},
      {"another method", "POST /data/f.bin HTTP/1.1\r\nConnection: close\r\n\r\n", 405},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const int fd = test_support::connect_loopback(server->port(), "127.0.0.1", 0);
    ASSERT_GE(fd, 0);
    const std::string answer = talk_over(fd, r.request);
    close(fd);
    EXPECT_EQ(status_of(answer), r.status) << answer.substr(0, 200);
  }
  EXPECT_TRUE(fetch("data/f.bin"));  // still serving
}

TEST(sign_in_delay, doubles_up_to_two_seconds) {
  const std::uint64_t expected[] = {0, 125, 250, 500, 1000, 2000, 2000, 2000};
  for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(sign_in_delay_ms(i), expected[i]) << i;
  EXPECT_EQ(sign_in_delay_ms(1000), 2000u);
}

TEST(sign_in_throttle, counts_per_name_and_address_and_ends_on_success) {
  sign_in_throttle t;
  EXPECT_EQ(t.record("a", "10.0.0.1", false), 125u);
  EXPECT_EQ(t.record("a", "10.0.0.1", false), 250u);
  EXPECT_EQ(t.record("a", "10.0.0.2", false), 125u) << "another address counts apart";
  EXPECT_EQ(t.record("ghost", "10.0.0.1", false), 125u) << "unknown names count alike";
  EXPECT_EQ(t.record("a", "10.0.0.1", false), 500u);
  EXPECT_EQ(t.failures("a", "10.0.0.1"), 3u);
  EXPECT_EQ(t.record("a", "10.0.0.1", true), 500u) << "a success while failures stand waits alike";
  EXPECT_EQ(t.failures("a", "10.0.0.1"), 0u);
  EXPECT_EQ(t.record("a", "10.0.0.1", false), 125u) << "and starts anew";
  EXPECT_EQ(t.record("b", "10.0.0.1", true), 0u);

  // The memory is bounded: the pair that failed longest ago goes first.
  sign_in_throttle many;
  for (std::size_t i = 0; i <= max_throttled_pairs; ++i) many.record("u" + std::to_string(i), "x", false);
  EXPECT_EQ(many.failures("u0", "x"), 0u);
  EXPECT_EQ(many.failures("u1", "x"), 1u);
  EXPECT_EQ(many.failures("u" + std::to_string(max_throttled_pairs), "x"), 1u);
}

TEST_F(hostile_fixture, a_delayed_sign_in_answer_holds_no_worker) {
  vendor_settings s = settings();
  s.limits.workers = 1;  // a held answer on the only worker would block everything
  start(s);
  program.write("general.cfg", "[install]\nhttp_timeout=5\n");  // the held answers are silent for up to 2 s
  const std::string wrong = "mytarsel/soft_login_new2.php?user=trader&pass=" + md5_hex_of("guess") + "&mac=0";
  // Four failures: 125 + 250 + 500 + 1000 ms; each answer is the refusal.
  for (int i = 0; i < 4; ++i) {
    std::string reply;
    ASSERT_TRUE(fetch(wrong, &reply)) << i;
    EXPECT_NE(reply.find("loginstate=0"), std::string::npos);
  }
  // The fifth is held back 2 s; meanwhile the one worker serves others.
  std::atomic<bool> answered{false};
  std::thread guess([&] {
    const int fd = test_support::connect_loopback(server->port(), "127.0.0.1", 0);
    const std::string answer = talk_over(fd, request_text("/" + wrong));
    close(fd);
    EXPECT_NE(answer.find("loginstate=0"), std::string::npos);
    answered = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(fetch("data/f.bin")) << i;
  EXPECT_FALSE(answered) << "the held answer came before the others";
  guess.join();
  // A success ends the count.
  std::string reply;
  ASSERT_TRUE(fetch("mytarsel/soft_login_new2.php?user=trader&pass=" + md5_hex_of("s3cret-pass") + "&mac=0", &reply));
  EXPECT_NE(reply.find("loginstate=1"), std::string::npos);
  ASSERT_TRUE(fetch(wrong, &reply));
  EXPECT_NE(reply.find("loginstate=0"), std::string::npos);
}

TEST_F(hostile_fixture, a_report_keeps_only_the_fields_a_report_has) {
  start(settings());
  ASSERT_TRUE(fetch("mytarsel/info_post.php?username=a&pass=" + md5_hex_of("s3cret-pass") +
                    "&type=login&session=abcdef&extra=1"));
  const auto reports = tools_test::kept_reports(dir / "vendor.db");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].dump().find(md5_hex_of("s3cret-pass")), std::string::npos) << reports[0];
  EXPECT_EQ(reports[0]["fields"], (nlohmann::json{{"username", "a"}, {"type", "login"}}));

  std::multimap<std::string, std::string> sent{{"mac", "m"},  {"username", "u"}, {"runmode", "1"}, {"time", "t"},
                                               {"type", "x"}, {"pass", "p"},     {"password", "q"}, {"", "e"}};
  const auto kept = report_fields(sent);
  EXPECT_EQ(kept.size(), 5u);
  EXPECT_EQ(kept.count("pass") + kept.count("password") + kept.count(""), 0u);
}

TEST_F(hostile_fixture, links_to_hidden_entries_and_a_database_file_inside_the_root) {
  std::filesystem::create_symlink(dir / "root/.staging/x", dir / "root/hid_link");
  std::filesystem::create_directory_symlink(dir / "root/.staging", dir / "root/data/dir_link");
  data_tree tree(dir / "root");
  EXPECT_EQ(tree.resolve("/hid_link"), "");
  EXPECT_EQ(tree.resolve("/data/dir_link/x"), "");
  EXPECT_NE(tree.resolve("/data/f.bin"), "");

  start(settings());
  EXPECT_FALSE(fetch("hid_link"));
  EXPECT_FALSE(fetch("data/dir_link/x"));
  server.reset();

  for (const std::string& inside : {dir / "root/vendor.db", dir / "root/data/../v.db", dir / "root/sub/u.db"}) {
    SCOPED_TRACE(inside);
    vendor_settings s = settings();
    s.database.file = inside;
    vendor_server refused(s);
    std::string error;
    EXPECT_FALSE(refused.start(&error));
    EXPECT_NE(error.find("inside the served root"), std::string::npos) << error;
  }
  // A link inside the root to the database file outside: the file itself
  // lies outside, and the link leads outside, so it is never served.
  std::filesystem::create_symlink(dir / "vendor.db", dir / "root/db_link.db");
  vendor_settings s = settings();
  s.database.file = dir / "root/db_link.db";
  vendor_server linked(s);
  std::string error;
  EXPECT_TRUE(linked.start(&error)) << "the file itself lies outside: " << error;
  linked.stop();
}

TEST_F(hostile_fixture, ranges_past_the_file_and_malformed_ones) {
  start(settings());
  struct row {
    const char* range;
    int status;
    const char* content_range;
    std::size_t body;
  } rows[] = {
      {"bytes=0-99999999999999999999", 206, "bytes 0-249/250", 250},
      {"bytes=10-99999999999999999999", 206, "bytes 10-249/250", 240},
      {"bytes=9-3", 416, "bytes */250", 0},
      {"bytes=a-b", 416, "bytes */250", 0},
      {"bytes=", 416, "bytes */250", 0},
      {"bytes=300-", 416, "bytes */250", 0},
      {"items=0-3", 200, "(absent)", 250},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.range);
    const int fd = test_support::connect_loopback(server->port(), "127.0.0.1", 0);
    ASSERT_GE(fd, 0);
    const std::string answer = talk_over(fd, request_text("/data/f.bin", std::string("Range: ") + r.range + "\r\n"));
    close(fd);
    EXPECT_EQ(status_of(answer), r.status);
    EXPECT_EQ(header_of(answer, "Content-Range"), r.content_range);
    EXPECT_EQ(answer.size() - answer.find("\r\n\r\n") - 4, r.body);
  }
}

TEST(http_front, request_heads_parse_within_their_bounds) {
  front_limits limits;
  front_request r;
  std::size_t length = 0;
  const std::string head = "GET /a%20b/c?user=%D5%C5&x=1+2&flag HTTP/1.1\r\nHost: h\r\nRange:  bytes=0-18 \r\n\r\nrest";
  ASSERT_EQ(parse_request_head(head, limits, &r, &length), head_state::complete);
  EXPECT_EQ(length, head.size() - 4);
  EXPECT_EQ(r.path, "/a b/c");
  EXPECT_EQ(r.params.find("user")->second, "\xD5\xC5");
  EXPECT_EQ(r.params.find("x")->second, "1 2");
  EXPECT_EQ(r.params.count("flag"), 1u);
  EXPECT_EQ(r.header("range"), "bytes=0-18");
  EXPECT_EQ(parse_request_head("GET / HTTP/1.1\r\nHost: h\r\n", limits, &r, &length), head_state::incomplete);
  EXPECT_EQ(parse_request_head("GET / HTTP/1.1\nHost: h\n\n", limits, &r, &length), head_state::complete);
  EXPECT_EQ(parse_request_head("GET / HTTP/2\r\n\r\n", limits, &r, &length), head_state::bad);
  EXPECT_EQ(parse_request_head("GET  / HTTP/1.1\r\n\r\n", limits, &r, &length), head_state::bad);
  EXPECT_EQ(parse_request_head("GET http://h/ HTTP/1.1\r\n\r\n", limits, &r, &length), head_state::bad);
  EXPECT_EQ(parse_request_head("GET / HTTP/1.1\r\nBad Name: v\r\n\r\n", limits, &r, &length), head_state::bad);
  EXPECT_EQ(parse_request_head(std::string(limits.max_head_bytes + 1, 'G'), limits, &r, &length),
            head_state::too_large);
  EXPECT_EQ(percent_decoded("%4", false), "%4");
  EXPECT_EQ(percent_decoded("%zz%41+", false), "%zzA+");
}

}  // namespace
