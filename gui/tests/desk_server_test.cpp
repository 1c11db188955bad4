// The browser desk's server on loopback, through a real HTTP client: every
// security rule refuses with 403 and changes nothing, commands reach the
// desk as JSON, the event stream delivers what is published (the latest
// state winning for the kinds that coalesce), and stop() ends everything
// with a request in flight.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gui/web/access_token.h"
#include "gui/web/desk_server.h"
#include "gui/web/event_hub.h"
#include "gui/web/request_guard.h"
#include "tests/test_support/scratch_dir.h"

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

class desk_server_test : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir / "web");
    dir.write("web/index.html", "<!doctype html><title>desk</title>");
    dir.write("secret.txt", "not served");
    ASSERT_TRUE(server.start(0, dir.path() + "web/", [this](const std::string& name, const std::string& body, int*) {
      calls.add(name + " " + body);
      if (name == "slow") std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return std::string("{\"ok\":true}");
    }));
    port = server.port();
    const std::string address = server.address();
    token = address.substr(address.find("token=") + 6);
  }
  void TearDown() override { server.stop(); }

  httplib::Client client() {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(5, 0);
    return c;
  }
  httplib::Headers with_cookie(httplib::Headers h = {}) {
    h.emplace("Cookie", "other=1; tarsel_" + std::to_string(port) + "=" + token);
    return h;
  }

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
  desk_guard g{8080, std::string(32, 'a')};
  const std::string cookie = "tarsel_8080=" + std::string(32, 'a');
  struct row {
    const char* what;
    desk_request r;
    desk_verdict expected;
  };
  const row rows[] = {
      {"the first visit", {"GET", "/", std::string(32, 'a'), "127.0.0.1:8080", "", "", "", false}, desk_verdict::set_cookie},
      {"the first visit by name", {"GET", "/", std::string(32, 'a'), "localhost:8080", "", "", "", false}, desk_verdict::set_cookie},
      {"the token on another path", {"GET", "/api/x", std::string(32, 'a'), "127.0.0.1:8080", "", "", "", false}, desk_verdict::refuse},
      {"a wrong token", {"GET", "/", std::string(32, 'b'), "127.0.0.1:8080", "", "", "", false}, desk_verdict::refuse},
      {"the cookie", {"GET", "/app.js", "", "127.0.0.1:8080", cookie, "", "", false}, desk_verdict::answer},
      {"another port's cookie", {"GET", "/", "", "127.0.0.1:8080", "tarsel_8081=" + std::string(32, 'a'), "", "", false}, desk_verdict::refuse},
      {"a foreign host", {"GET", "/", "", "evil.example:8080", cookie, "", "", false}, desk_verdict::refuse},
      {"a host without port", {"GET", "/", "", "127.0.0.1", cookie, "", "", false}, desk_verdict::refuse},
      {"a JSON post", {"POST", "/api/play", "", "127.0.0.1:8080", cookie, "application/json", "", false}, desk_verdict::answer},
      {"its own origin", {"POST", "/api/play", "", "localhost:8080", cookie, "application/json", "http://localhost:8080", true}, desk_verdict::answer},
      {"a plain-text post", {"POST", "/api/play", "", "127.0.0.1:8080", cookie, "text/plain", "", false}, desk_verdict::refuse},
      {"JSON with a charset", {"POST", "/api/play", "", "127.0.0.1:8080", cookie, "application/json; charset=utf-8", "", false}, desk_verdict::refuse},
      {"a foreign origin", {"POST", "/api/play", "", "127.0.0.1:8080", cookie, "application/json", "http://evil.example", true}, desk_verdict::refuse},
      {"an origin of null", {"POST", "/api/play", "", "127.0.0.1:8080", cookie, "application/json", "null", true}, desk_verdict::refuse},
      {"a put", {"PUT", "/api/play", "", "127.0.0.1:8080", cookie, "application/json", "", false}, desk_verdict::refuse},
  };
  for (const row& r : rows) EXPECT_EQ(g.judge(r.r), r.expected) << r.what;
  EXPECT_EQ(g.set_cookie_value(), "tarsel_8080=" + std::string(32, 'a') + "; Path=/; HttpOnly; SameSite=Strict");
}

TEST_F(desk_server_test, each_rule_refuses_and_changes_nothing) {
  auto c = client();
  auto r = c.Get("/");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 403);  // no token
  r = c.Get("/?token=" + std::string(32, '0'));
  EXPECT_EQ(r->status, 403);  // a wrong token
  r = c.Get("/", {{"Cookie", "tarsel_" + std::to_string(port) + "=" + std::string(32, '0')}});
  EXPECT_EQ(r->status, 403);  // a wrong cookie
  r = c.Get("/", with_cookie({{"Host", "evil.example:" + std::to_string(port)}}));
  EXPECT_EQ(r->status, 403);  // a foreign host
  r = c.Post("/api/play", with_cookie(), "{}", "text/plain");
  EXPECT_EQ(r->status, 403);  // not JSON
  r = c.Post("/api/play", with_cookie({{"Origin", "http://evil.example"}}), "{}", "application/json");
  EXPECT_EQ(r->status, 403);  // a foreign origin
  EXPECT_TRUE(calls.take().empty());
  for (const auto& [name, value] : r->headers) EXPECT_EQ(name.find("Access-Control"), std::string::npos) << name;

  r = c.Post("/api/play", with_cookie(), std::string(desk_server::max_body_bytes + 1, ' '), "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);  // a body over the cap
  EXPECT_TRUE(calls.take().empty());
  for (const char* path : {"/../secret.txt", "/.hidden", "/a//b", "/%2e%2e/secret.txt"}) {
    r = c.Get(path, with_cookie());
    ASSERT_TRUE(r) << path;
    EXPECT_NE(r->status, 200) << path;
  }
}

TEST_F(desk_server_test, the_token_becomes_a_cookie_and_commands_reach_the_desk) {
  auto c = client();
  auto r = c.Get("/?token=" + token);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 302);
  EXPECT_EQ(r->get_header_value("Location"), "/");
  EXPECT_EQ(r->get_header_value("Set-Cookie"), "tarsel_" + std::to_string(port) + "=" + token +
                                                   "; Path=/; HttpOnly; SameSite=Strict");
  r = c.Get("/", with_cookie());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "<!doctype html><title>desk</title>");
  r = c.Post("/api/order", with_cookie({{"Origin", "http://127.0.0.1:" + std::to_string(port)}}),
             "{\"code\":\"600000\"}", "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "{\"ok\":true}");
  EXPECT_EQ(calls.take(), std::vector<std::string>{"order {\"code\":\"600000\"}"});
}

TEST_F(desk_server_test, the_event_stream_delivers_what_is_published) {
  std::string received;
  std::atomic<bool> got{false};
  std::thread reader([&] {
    auto c = client();
    c.Get("/api/events", with_cookie(), [&](const char* data, std::size_t n) {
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
  server.events().publish("fill", "{\"code\":\"600000\"}", false);
  for (int i = 0; i < 100; ++i) server.events().publish("clock", "{\"t\":" + std::to_string(i) + "}", true);
  server.events().publish("day_end", "{}", false);
  reader.join();
  ASSERT_TRUE(got.load());
  EXPECT_NE(received.find("event: fill\ndata: {\"code\":\"600000\"}\n\n"), std::string::npos) << received;
  // The clock came as its latest state, not a hundred times.
  EXPECT_LE(std::count(received.begin(), received.end(), 't'), 40) << received;
  EXPECT_NE(received.find("{\"t\":99}"), std::string::npos) << received;
}

TEST_F(desk_server_test, stop_ends_the_streams_and_waits_for_a_request_in_flight) {
  std::thread page([&] {
    auto c = client();
    c.Get("/api/events", with_cookie(), [](const char*, std::size_t) { return true; });
  });
  std::thread slow([&] {
    auto c = client();
    c.Post("/api/slow", with_cookie(), "{}", "application/json");
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto before = std::chrono::steady_clock::now();
  server.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));  // not the stream's idle wait
  page.join();
  slow.join();
  EXPECT_EQ(calls.take(), std::vector<std::string>{"slow {}"});
}

TEST(event_hub, latest_wins_per_kind_in_order_otherwise_and_an_overflow_asks_for_a_resync) {
  event_hub hub;
  auto box = hub.subscribe();
  for (int i = 0; i < 5; ++i) hub.publish("quote", std::to_string(i), true);
  hub.publish("fill", "a", false);
  hub.publish("fill", "b", false);
  std::string text = event_hub::next_batch(*box, {}, std::chrono::milliseconds(10));
  EXPECT_EQ(text, "event: fill\ndata: a\n\nevent: fill\ndata: b\n\nevent: quote\ndata: 4\n\n");
  for (std::size_t i = 0; i < event_hub::queue_limit + 5; ++i) hub.publish("tick", std::to_string(i), false);
  text = event_hub::next_batch(*box, {}, std::chrono::milliseconds(10));
  EXPECT_EQ(text.rfind("event: resync", 0), 0u);
  EXPECT_EQ(text.find("data: 4\n"), std::string::npos);  // the oldest went
  EXPECT_NE(text.find("data: 1004\n"), std::string::npos);
  EXPECT_EQ(event_hub::next_batch(*box, {}, std::chrono::milliseconds(10)), ": keep-alive\n\n");
  hub.close();
  EXPECT_EQ(event_hub::next_batch(*box, {}, std::chrono::milliseconds(1000)), "");
}

}  // namespace
