// The browser desk's server on loopback, through real HTTP clients and raw
// sockets: every security rule refuses with 403 and changes nothing, the
// token is taken from its header only (never from a cookie), every answer
// carries the page's policy headers, commands reach the desk as JSON, the
// event stream delivers what is published (the latest state winning for
// the kinds that coalesce), the front's bounds hold against idle, slow and
// oversized clients, a FIFO among the page's files is never opened, and
// stop() ends everything with a request in flight.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gui/http_server/access_token.h"
#include "gui/http_server/desk_server.h"
#include "gui/http_server/event_hub.h"
#include "gui/http_server/request_guard.h"
#include "gui/http_server/strict_input.h"
#include "tests/test_support/scratch_dir.h"
#include "tests/test_support/utf8.h"

namespace {

struct recorded {
  std::mutex lock;
  std::vector<std::string> calls;
  void add(const std::string& call) {
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(call);
  }
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }
};

// A raw connection to the server, for what an HTTP client library would
// not send.
int connect_to(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(std::uint16_t(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// What the server sends until it closes or `ms` pass without a byte.
std::string read_all(int fd, int ms) {
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return out;
    out.append(buffer, std::size_t(n));
  }
}

std::size_t resident_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6));
  return 0;
}

class desk_server_test : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir / "web");
    dir.write("web/index.html", "<!doctype html><title>desk</title>");
    dir.write("web/desk.css", "body{}");
    dir.write("secret.txt", "not served");
    auto handler = [this](const std::string& name, const std::string& body, const std::string& page, int*) {
      calls.add(name + " " + body + (page.empty() ? "" : " page " + page));
      if (name == "slow") std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return std::string("{\"ok\":true}");
    };
    // The state events as a page's writer has them made: the state as it
    // is when the writer asks, for the page it writes to.
    auto build = [this](const std::string& page, unsigned kinds) {
      return "event: clock\ndata: {\"t\":" + std::to_string(clock_now.load()) + ",\"page\":\"" + page +
             "\",\"kinds\":" + std::to_string(kinds) + "}\n\n";
    };
    ASSERT_TRUE(server.start(0, dir.path() + "web/", handler, build, 0));
    port = server.port();
    const std::string address = server.address();
    token = address.substr(address.find("#token=") + 7);
  }
  void TearDown() override { server.stop(); }

  std::atomic<int> clock_now{0};

  httplib::Client client(int timeout_s = 5) {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(timeout_s, 0);
    c.set_connection_timeout(timeout_s, 0);
    return c;
  }
  httplib::Headers with_token(httplib::Headers h = {}) {
    h.emplace(desk_guard::token_header, token);
    return h;
  }
  std::string host() const { return "127.0.0.1:" + std::to_string(port); }

  test_support::scratch_dir dir;
  desk_server server;
  recorded calls;
  int port = 0;
  std::string token;
};

TEST(access_token, is_sixteen_random_bytes_compared_whole) {
  const std::string a = make_access_token(), b = make_access_token();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
  EXPECT_TRUE(same_token(a, a));
  EXPECT_FALSE(same_token(a.substr(0, 31), a));
  EXPECT_FALSE(same_token(b, a));
  EXPECT_FALSE(same_token("", ""));
}

TEST(request_guard, decides_from_the_request_alone) {
  const std::string t(32, 'a');
  desk_guard g{8080, t};
  struct row {
    const char* what;
    desk_request r;
    desk_verdict expected;
  };
  const row rows[] = {
      {"the page, with no credential", {"GET", "/", "127.0.0.1:8080", "", "", "", false}, desk_verdict::answer},
      {"a page file by name", {"GET", "/desk.js", "localhost:8080", "", "", "", false}, desk_verdict::answer},
      {"a page file of a foreign host", {"GET", "/", "evil.example:8080", "", "", "", false}, desk_verdict::refuse},
      {"a host without port", {"GET", "/", "127.0.0.1", "", "", "", false}, desk_verdict::refuse},
      {"the events with the token", {"GET", "/api/events", "127.0.0.1:8080", t, "", "", false}, desk_verdict::answer},
      {"the events without it", {"GET", "/api/events", "127.0.0.1:8080", "", "", "", false}, desk_verdict::refuse},
      {"a wrong token", {"POST", "/api/play", "127.0.0.1:8080", std::string(32, 'b'), "application/json", "", false},
       desk_verdict::refuse},
      {"a JSON post", {"POST", "/api/play", "127.0.0.1:8080", t, "application/json", "", false}, desk_verdict::answer},
      {"its own origin", {"POST", "/api/play", "localhost:8080", t, "application/json", "http://localhost:8080", true},
       desk_verdict::answer},
      {"a plain-text post", {"POST", "/api/play", "127.0.0.1:8080", t, "text/plain", "", false}, desk_verdict::refuse},
      {"JSON with a charset", {"POST", "/api/play", "127.0.0.1:8080", t, "application/json; charset=utf-8", "", false},
       desk_verdict::refuse},
      {"a foreign origin", {"POST", "/api/play", "127.0.0.1:8080", t, "application/json", "http://evil.example", true},
       desk_verdict::refuse},
      {"another port's origin",
       {"POST", "/api/play", "127.0.0.1:8080", t, "application/json", "http://127.0.0.1:8081", true},
       desk_verdict::refuse},
      {"an origin of null", {"POST", "/api/play", "127.0.0.1:8080", t, "application/json", "null", true},
       desk_verdict::refuse},
      {"a post outside /api/", {"POST", "/", "127.0.0.1:8080", t, "application/json", "", false}, desk_verdict::refuse},
      {"a put", {"PUT", "/api/play", "127.0.0.1:8080", t, "application/json", "", false}, desk_verdict::refuse},
  };
  for (const row& r : rows) EXPECT_EQ(g.judge(r.r), r.expected) << r.what;
}

TEST(strict_input, refuses_control_characters_and_fractions_where_whole_numbers_are_meant) {
  struct row {
    const char* body;
    const char8_t* reason;  // u8"" passes
  };
  const row rows[] = {
      {R"({"user":"trader","password":"x"})", u8""},
      {R"({"user":"tr\u0000ader","password":"x"})", u8"用户名含有控制字符, 不能接受"},
      {R"({"user":"trader","password":"a\nb"})", u8"密码含有控制字符, 不能接受"},
      {R"({"code":"600000\u007f"})", u8"股票代码含有控制字符, 不能接受"},
      {R"({"placed_at":"2010-01-05 10:00:00\u0085"})", u8"委托时间含有控制字符, 不能接受"},
      {R"({"name":"MACD","params":["1\t2"]})", u8"输入含有控制字符, 不能接受"},
      {R"({"a\u0000":1})", u8"输入含有控制字符, 不能接受"},
      {R"({"code":"600000","side":"buy","price":36.5,"volume":100})", u8""},
      {R"({"code":"600000","side":"buy","price":36.5,"volume":100.5})", u8"数量须是整数"},
      {R"({"volume":1e300})", u8"数量须是整数"},
      {R"({"volume":100.0})", u8""},
      {R"({"key":"commission","value":2.5})", u8"数值须是整数"},
      {R"({"period":1.5,"count":2})", u8"周期须是整数"},
      {R"({"seconds":60.25})", u8"时间须是整数"},
      {R"({"name":"BOLL","params":[20,2.5]})", u8""},
      {R"({"user":"\u5f20\u4e09"})", u8""},
  };
  for (const row& r : rows) EXPECT_EQ(strict_input_refusal(nlohmann::json::parse(r.body)), test_support::utf8(r.reason)) << r.body;
}

TEST_F(desk_server_test, each_rule_refuses_and_changes_nothing) {
  auto c = client();
  struct row {
    const char* what;
    bool post;
    httplib::Headers headers;
    const char* content_type;
  };
  const std::string cookie = "tarsel_" + std::to_string(port) + "=" + token;
  const row rows[] = {
      {"no token", true, {}, "application/json"},
      {"a wrong token", true, {{desk_guard::token_header, std::string(32, '0')}}, "application/json"},
      {"the token as a cookie, as a page of another port could steal it", true, {{"Cookie", cookie}},
       "application/json"},
      {"the token in the query", false, {}, ""},
      {"a foreign host", true, with_token({{"Host", "evil.example:" + std::to_string(port)}}), "application/json"},
      {"not JSON", true, with_token(), "text/plain"},
      {"a foreign origin", true, with_token({{"Origin", "http://evil.example"}}), "application/json"},
  };
  for (const row& r : rows) {
    httplib::Result res = r.post ? c.Post("/api/play", r.headers, "{}", r.content_type)
                                 : c.Get("/api/events?token=" + token, r.headers);
    ASSERT_TRUE(res) << r.what;
    EXPECT_EQ(res->status, 403) << r.what;
    for (const auto& [name, value] : res->headers) EXPECT_EQ(name.find("Access-Control"), std::string::npos) << name;
  }
  EXPECT_TRUE(calls.take().empty());

  auto r = c.Post("/api/play", with_token(), std::string(desk_server::max_body_bytes + 1, ' '), "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);  // a body over the cap
  EXPECT_TRUE(calls.take().empty());
  for (const char* path : {"/../secret.txt", "/.hidden", "/a//b", "/%2e%2e/secret.txt"}) {
    auto page = client().Get(path);
    ASSERT_TRUE(page) << path;
    EXPECT_NE(page->status, 200) << path;
  }
}

TEST_F(desk_server_test, the_page_loads_without_credential_and_commands_need_the_token_header) {
  auto c = client();
  auto r = c.Get("/");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "<!doctype html><title>desk</title>");
  EXPECT_FALSE(r->has_header("Set-Cookie"));
  EXPECT_EQ(server.address(), "http://127.0.0.1:" + std::to_string(port) + "/#token=" + token);
  // A cookie tossed by a page of another port (a more specific path, a
  // wrong value) changes nothing: cookies are not read at all.
  const std::string tossed = "tarsel_" + std::to_string(port) + "=" + std::string(32, '0');
  r = c.Post("/api/order", with_token({{"Origin", "http://" + host()}, {"Cookie", tossed}}), "{\"code\":\"600000\"}",
             "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "{\"ok\":true}");
  EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
  EXPECT_EQ(calls.take(), std::vector<std::string>{"order {\"code\":\"600000\"}"});
}

// A browser runs a module script only when it comes with a JavaScript
// type: the page's modules (.js) and the chart library's module (.mjs).
TEST_F(desk_server_test, page_files_come_with_their_types) {
  dir.write("web/desk.js", "export {};");
  dir.write("web/chart.mjs", "export {};");
  dir.write("web/data.bin", "?");
  const struct {
    const char* path;
    const char* type;
  } cases[] = {{"/", "text/html; charset=utf-8"},
               {"/desk.css", "text/css; charset=utf-8"},
               {"/desk.js", "text/javascript; charset=utf-8"},
               {"/chart.mjs", "text/javascript; charset=utf-8"},
               {"/data.bin", "application/octet-stream"}};
  auto c = client();
  for (const auto& t : cases) {
    auto r = c.Get(t.path);
    ASSERT_TRUE(r) << t.path;
    EXPECT_EQ(r->status, 200) << t.path;
    EXPECT_EQ(r->get_header_value("Content-Type"), t.type) << t.path;
  }
}

TEST_F(desk_server_test, every_answer_carries_the_page_policy) {
  struct row {
    const char* what;
    std::string head;  // without its blank line
    std::string body;
    int status;
  };
  const std::string h = "Host: " + host() + "\r\nConnection: close\r\n";
  const std::string json = "Content-Type: application/json\r\nContent-Length: 2\r\n";
  const row rows[] = {
      {"the page", "GET / HTTP/1.1\r\n" + h, "", 200},
      {"a missing file", "GET /nothing.js HTTP/1.1\r\n" + h, "", 404},
      {"a refusal", "POST /api/state HTTP/1.1\r\n" + h + json, "{}", 403},
      {"a command", "POST /api/state HTTP/1.1\r\n" + h + json + "X-Tarsel-Token: " + token + "\r\n", "{}", 200},
      {"the front's own refusal", "GET /" + std::string(5000, 'a') + " HTTP/1.1\r\n" + h, "", 431},
      {"a body over the cap", "POST /api/state HTTP/1.1\r\n" + h + "Content-Length: 70000\r\n", "", 413},
  };
  for (const row& r : rows) {
    const int fd = connect_to(port);
    ASSERT_GE(fd, 0);
    const std::string request = r.head + "\r\n" + r.body;
    ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    const std::string answer = read_all(fd, 3000);
    close(fd);
    EXPECT_EQ(answer.rfind("HTTP/1.1 " + std::to_string(r.status) + " ", 0), 0u) << r.what << ": " << answer;
    EXPECT_NE(answer.find("\r\nContent-Security-Policy: default-src 'self'; script-src 'self'; connect-src 'self'; "
                          "img-src 'self' data:; frame-ancestors 'none'; base-uri 'none'\r\n"),
              std::string::npos)
        << r.what << ": " << answer;
    EXPECT_NE(answer.find("\r\nReferrer-Policy: no-referrer\r\n"), std::string::npos) << r.what;
  }
}

TEST_F(desk_server_test, a_fifo_among_the_page_files_is_never_opened) {
  ASSERT_EQ(mkfifo((dir / "web/pipe.js").c_str(), 0644), 0);
  std::filesystem::create_directories(dir / "web/folder.js");
  auto c = client(3);
  for (const char* path : {"/pipe.js", "/folder.js"}) {
    auto r = c.Get(path);
    ASSERT_TRUE(r) << path;  // answered, not waiting on a writer
    EXPECT_EQ(r->status, 404) << path;
  }
  auto r = c.Get("/desk.css");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "body{}");
}

TEST_F(desk_server_test, the_event_stream_delivers_what_is_published) {
  std::string received;
  std::atomic<bool> got{false};
  std::thread reader([&] {
    auto c = client();
    httplib::Headers headers = with_token();
    headers.emplace(desk_server::page_header, "page-1");
    c.Get("/api/events", headers, [&](const char* data, std::size_t n) {
      received.append(data, n);
      if (received.find("event: day_end") != std::string::npos) {
        got = true;
        return false;  // enough: the page goes away
      }
      return true;
    });
  });
  for (int i = 0; i < 200 && server.events().pages() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(server.events().pages(), 1u);
  server.events().publish("fill", "{\"code\":\"600000\"}");
  for (int i = 0; i < 100; ++i) {
    clock_now = i;
    server.events().mark(4);
  }
  server.events().publish("day_end", "{}");
  reader.join();
  ASSERT_TRUE(got.load());
  EXPECT_NE(received.find("event: fill\ndata: {\"code\":\"600000\"}\n\n"), std::string::npos) << received;
  // The clock came as its latest state, made for this page, not a hundred
  // times.
  std::size_t clocks = 0;
  for (std::size_t at = received.find("event: clock"); at != std::string::npos; at = received.find("event: clock", at + 1))
    ++clocks;
  EXPECT_LE(clocks, 40u) << received;
  EXPECT_NE(received.find("{\"t\":99,\"page\":\"page-1\",\"kinds\":4}"), std::string::npos) << received;
  // The page that went away no longer holds a mailbox.
  for (int i = 0; i < 200 && server.events().pages() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(server.events().pages(), 0u);
}

TEST_F(desk_server_test, streams_beyond_the_cap_are_refused_and_a_closed_one_frees_its_place) {
  std::vector<int> pages;
  const std::string request = "GET /api/events HTTP/1.1\r\nHost: " + host() + "\r\nX-Tarsel-Token: " + token + "\r\n\r\n";
  for (std::size_t i = 0; i < desk_server::max_event_pages; ++i) {
    pages.push_back(connect_to(port));
    ASSERT_EQ(send(pages.back(), request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
  }
  for (int i = 0; i < 300 && server.events().pages() < desk_server::max_event_pages; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(server.events().pages(), desk_server::max_event_pages);
  auto c = client();
  auto r = c.Get("/api/events", with_token());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 503);
  // Commands go on beside the full streams.
  r = c.Post("/api/state", with_token(), "{}", "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  close(pages.back());  // a page reloads: its stream's place is free at once
  pages.pop_back();
  for (int i = 0; i < 300 && server.events().pages() >= desk_server::max_event_pages; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::string text;
  httplib::Client reader("127.0.0.1", port);
  reader.set_read_timeout(5, 0);
  std::thread publish([&] {
    for (int i = 0; i < 300 && server.events().pages() < desk_server::max_event_pages; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    server.events().publish("fill", "{}");
  });
  reader.Get("/api/events", with_token(), [&](const char* data, std::size_t n) {
    text.append(data, n);
    return text.find("event: fill") == std::string::npos;
  });
  publish.join();
  EXPECT_NE(text.find("event: fill"), std::string::npos);
  for (int fd : pages) close(fd);
}

// Beside 300 idle connections and 50 that send their heads a byte at a
// time, a page's commands and its event stream go on; each command is
// answered well before any of those connections reaches its deadline.
TEST_F(desk_server_test, idle_and_slow_connections_leave_the_page_its_own) {
  std::vector<int> idle, slow;
  for (int i = 0; i < 300; ++i) idle.push_back(connect_to(port));
  for (int i = 0; i < 50; ++i) slow.push_back(connect_to(port));
  for (int fd : idle) ASSERT_GE(fd, 0);
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    const std::string head = "GET / HTTP/1.1\r\nHost: " + host() + "\r\nX-Slow: ";
    for (std::size_t i = 0; !done; ++i) {
      for (int fd : slow) send(fd, head.data() + (i % head.size()), 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      for (int k = 0; k < 10 && !done; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::mutex lock;
  std::string events;
  std::thread page([&] {
    auto c = client();
    c.Get("/api/events", with_token(), [&](const char* data, std::size_t n) {
      std::lock_guard<std::mutex> guard(lock);
      events.append(data, n);
      return events.find("event: last") == std::string::npos;
    });
  });
  double longest_ms = 0;
  for (int i = 0; i < 40; ++i) {
    httplib::Client c = client(2);  // under the front's 5 s head deadline: no answer may wait for it
    const auto begin = std::chrono::steady_clock::now();
    auto r = c.Post("/api/state", with_token(), "{\"i\":" + std::to_string(i) + "}", "application/json");
    longest_ms =
        std::max(longest_ms, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    ASSERT_TRUE(r) << i;
    EXPECT_EQ(r->status, 200);
    server.events().publish("step", "{\"i\":" + std::to_string(i) + "}");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  server.events().publish("last", "{}");
  page.join();
  done = true;
  trickle.join();
  EXPECT_NE(events.find("data: {\"i\":39}"), std::string::npos) << events;
  EXPECT_EQ(calls.take().size(), 40u);
  std::printf("figure: longest command beside 300 idle and 50 slow connections: %.1f ms\n", longest_ms);
  for (int fd : idle) close(fd);
  for (int fd : slow) close(fd);
}

// Four 300 MB request lines and a 100 MB header, sent at once from a small
// buffer: each is refused (431) or cut off, and the process (server and
// clients both) grows by less than 16 MB meanwhile.
TEST_F(desk_server_test, giant_request_lines_and_headers_hold_no_memory) {
  const std::size_t before = resident_kb();
  std::atomic<std::size_t> peak{before};
  std::atomic<bool> sending{true};
  std::thread watch([&] {
    while (sending) {
      peak = std::max(peak.load(), resident_kb());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  struct giant {
    std::string opening;
    std::size_t bytes;
    std::string outcome;
  };
  const std::string h = "Host: " + host() + "\r\n";
  std::vector<giant> giants = {{"GET /", 300u << 20, ""},
                               {"POST /api/", 300u << 20, ""},
                               {"GET /?", 300u << 20, ""},
                               {"GET /a", 300u << 20, ""},
                               {"GET / HTTP/1.1\r\n" + h + "X-Big: ", 100u << 20, ""}};
  std::vector<std::thread> senders;
  for (giant& g : giants) {
    senders.emplace_back([&g, this] {
      const int fd = connect_to(port);
      if (fd < 0) return;
      const std::string chunk(64 * 1024, 'a');
      send(fd, g.opening.data(), g.opening.size(), MSG_NOSIGNAL);
      std::size_t sent = 0;
      while (sent < g.bytes) {
        const ssize_t n = send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += std::size_t(n);
      }
      const std::string answer = read_all(fd, 2000);
      g.outcome = answer.rfind("HTTP/1.1 431", 0) == 0 ? "431" : answer.empty() ? "cut off" : answer.substr(0, 40);
      close(fd);
    });
  }
  for (std::thread& t : senders) t.join();
  sending = false;
  watch.join();
  for (const giant& g : giants) EXPECT_TRUE(g.outcome == "431" || g.outcome == "cut off") << g.opening << g.outcome;
  const std::size_t growth_kb = peak.load() - std::min(before, peak.load());
  std::printf("figure: resident growth during the giant requests: %zu KB\n", growth_kb);
  EXPECT_LT(growth_kb, 16u * 1024);
  auto r = client().Get("/desk.css");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
}

TEST_F(desk_server_test, stop_ends_the_streams_and_waits_for_a_request_in_flight) {
  std::thread page([&] {
    auto c = client();
    c.Get("/api/events", with_token(), [](const char*, std::size_t) { return true; });
  });
  std::thread slow([&] {
    auto c = client();
    c.Post("/api/slow", with_token(), "{}", "application/json");
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto before = std::chrono::steady_clock::now();
  server.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));  // not the stream's idle wait
  page.join();
  slow.join();
  EXPECT_EQ(calls.take(), std::vector<std::string>{"slow {}"});
}

TEST(event_hub, queued_events_in_order_then_the_marked_state_made_once_and_an_overflow_asks_for_a_resync) {
  event_hub hub;
  int built = 0;
  auto build = [&](const std::string& page, unsigned kinds) {
    ++built;
    return "event: state\ndata: " + page + " " + std::to_string(kinds) + "\n\n";
  };
  auto box = hub.subscribe("p", 1);  // its first write has kind 1 marked
  for (int i = 0; i < 5; ++i) hub.mark(i % 2 ? 2u : 4u);
  hub.publish("fill", "a");
  hub.publish("fill", "b");
  std::string text = event_hub::next_batch(*box, {}, std::chrono::milliseconds(10), build);
  EXPECT_EQ(text, "event: fill\ndata: a\n\nevent: fill\ndata: b\n\nevent: state\ndata: p 7\n\n");
  EXPECT_EQ(built, 1);
  for (std::size_t i = 0; i < event_hub::queue_limit + 5; ++i) hub.publish("tick", std::to_string(i));
  text = event_hub::next_batch(*box, {}, std::chrono::milliseconds(10), build);
  EXPECT_EQ(text.rfind("event: resync", 0), 0u);
  EXPECT_EQ(text.find("data: 4\n"), std::string::npos);  // the oldest went
  EXPECT_NE(text.find("data: 1004\n"), std::string::npos);
  EXPECT_EQ(built, 1);  // nothing marked: nothing made
  EXPECT_EQ(event_hub::next_batch(*box, {}, std::chrono::milliseconds(10), build), ": keep-alive\n\n");
  // A mark whose state makes no event still writes something: "" would end
  // the stream.
  hub.mark(8);
  EXPECT_EQ(event_hub::next_batch(*box, {}, std::chrono::milliseconds(10), [](const std::string&, unsigned) {
    return std::string();
  }), ": keep-alive\n\n");
  hub.close();
  EXPECT_EQ(event_hub::next_batch(*box, {}, std::chrono::milliseconds(1000), build), "");
}

}  // namespace
