// The HTTP fetcher against real servers on loopback: the in-process test
// server (faults, request records) and Debian's nginx (a plain file tree).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug_trace.h"
#include "support/http_fetcher.h"
#include "support/http_timeout.h"
#include "tests/http_server.h"
#include "tests/nginx_harness.h"
#include "tests/test_support/scratch_dir.h"

namespace {

using test_support::http_fault;
using test_support::http_request_record;
using test_support::http_test_server;
using bytes = std::vector<std::uint8_t>;

constexpr int kReadAttempts = 3;  // the fetcher's bound for a broken-off body

std::string pattern(std::size_t n, unsigned seed = 7) {
  std::string s(n, '\0');
  // The seed shifts every byte by a constant, so kBody (7 * 17 = 119) and kLarge (11 * 17 = 187)
  // differ from their first byte on. The i / 251 term keeps the sequence from repeating every 256
  // bytes, which would hide a wrong offset.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 17 + i / 251) & 0xff);
  return s;
}

bytes to_bytes(const std::string& s) { return bytes(s.begin(), s.end()); }

// Directory iteration has no defined order, so the names are sorted and callers must list the
// expected ones alphabetically.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Lets stalled requests go and waits until the server has dropped them.
void release(http_test_server& server) {
  // The wait is bounded at 500 * 10 ms, about five seconds, and then returns either way. Callers
  // count stalled requests afterwards and expect to start from zero.
  server.release_stalls();
  for (int i = 0; i < 500 && server.stalled_count() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Every test runs without proxy settings from the outside and with a
// general.cfg that sets a one-second timeout.
class fetcher_env : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests share one process environment, so a proxy variable inherited from outside or set
    // by another test would send loopback requests elsewhere.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
      unsetenv(name);
    // One second for a stall also means two seconds for a whole call, since http_total_seconds()
    // is twice this value. That keeps the tests that wait for a timeout short.
    program_.write("general.cfg", "[install]\nhttp_timeout=1\n");
    setenv("TARSEL_PROGRAM_DIR", program_.path().c_str(), 1);
  }
  void TearDown() override { unsetenv("TARSEL_PROGRAM_DIR"); }

  test_support::scratch_dir program_;
  test_support::scratch_dir out_;  // where fetched files go
};

// ---- the same plain cases against the test server and nginx ----

const std::string kBody = pattern(300);
// The size is three bytes past 1 MiB, so the body doesn't end on a round block boundary.
const std::string kLarge = pattern((1u << 20) + 3, 11);

// One peer serving the tree: r.bin (300 bytes), large.bin, empty.bin.
class peer {
 public:
  // plain_cases deletes its peer through a pointer to this base, which needs the virtual
  // destructor to stop the real server behind it.
  virtual ~peer() = default;
  virtual bool ok() const = 0;
  virtual std::string url(const std::string& relative) const = 0;
  // At least `n` requests, as the peer saw them.
  virtual std::vector<http_request_record> requests(std::size_t n) const = 0;
};

class test_server_peer : public peer {
 public:
  explicit test_server_peer(const std::string& root) : server_(root) {}
  bool ok() const override { return server_.ok(); }
  std::string url(const std::string& relative) const override { return server_.url(relative); }
  // The count is not needed here because the in-process server's records are read directly. The
  // nginx variant passes it on to wait for that many.
  std::vector<http_request_record> requests(std::size_t) const override { return server_.requests(); }

 private:
  http_test_server server_;
};

class nginx_peer : public peer {
 public:
  explicit nginx_peer(const std::string& root) : nginx_(root) {}
  bool ok() const override { return nginx_.ok(); }
  std::string url(const std::string& relative) const override { return nginx_.url(relative); }
  std::vector<http_request_record> requests(std::size_t n) const override { return nginx_.wait_for_requests(n); }

 private:
  test_support::nginx_harness nginx_;
};

enum class peer_kind { test_server, nginx };

// Each TEST_P of this fixture runs once per peer_kind against the same three files, so the
// expectations in the test bodies must hold for both servers.
class plain_cases : public fetcher_env, public ::testing::WithParamInterface<peer_kind> {
 protected:
  void SetUp() override {
    fetcher_env::SetUp();
    // The tree is complete before a peer is started on it.
    tree_.write("data/r.bin", kBody);
    tree_.write("data/large.bin", kLarge);
    tree_.write("data/empty.bin", "");
    if (GetParam() == peer_kind::test_server)
      peer_ = std::make_unique<test_server_peer>(tree_.path());
    else
      peer_ = std::make_unique<nginx_peer>(tree_.path());
  }
  void TearDown() override {
    // The server is stopped here, while tree_ still holds the files it serves and before the base
    // class clears the environment.
    peer_.reset();
    fetcher_env::TearDown();
  }

  test_support::scratch_dir tree_;
  // Declared after tree_ so that, even if TearDown has not reset it, it is destroyed before the
  // directory it serves from.
  std::unique_ptr<peer> peer_;
};

TEST_P(plain_cases, ranges) {
  ASSERT_TRUE(peer_->ok());
  struct row {
    const char* path;
    // A count of 0 means up to the end of the file, and 0/0 sends no Range header at all.
    // Otherwise the last byte asked for is start + count - 1, as in 5 + 524,288 - 1 = 524,292.
    std::int32_t start, count;
    bool ok;
    std::string appended;
    const char* range;  // the Range header sent; nullptr: none
  } rows[] = {
      {"data/r.bin", 0, 0, true, kBody, nullptr},
      {"data/r.bin", 100, 0, true, kBody.substr(100), "bytes=100-"},
      {"data/r.bin", 0, 19, true, kBody.substr(0, 19), "bytes=0-18"},
      {"data/r.bin", 7, 1, true, kBody.substr(7, 1), "bytes=7-7"},
      // The server cuts the range at the end; the caller sees the length.
      {"data/r.bin", 290, 19, true, kBody.substr(290), "bytes=290-308"},
      {"data/r.bin", 300, 0, false, "", "bytes=300-"},  // 416
      {"data/large.bin", 0, 0, true, kLarge, nullptr},
      {"data/large.bin", 5, 1 << 19, true, kLarge.substr(5, 1 << 19), "bytes=5-524292"},
      {"data/empty.bin", 0, 0, true, "", nullptr},
      {"data/missing.bin", 0, 0, false, "", nullptr},  // 404
  };
  std::size_t n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.path) + " " + std::to_string(r.start) + "/" + std::to_string(r.count));
    bytes list = to_bytes("kept");  // appended to, never replaced
    EXPECT_EQ(http_get_range(peer_->url(r.path), &list, r.start, r.count), r.ok);
    EXPECT_EQ(list, to_bytes("kept" + r.appended));
    // n goes up by one per row and the peer's records are never cleared, so an equal size proves
    // that each fetch, failed ones included, cost exactly one request. It also makes seen.back()
    // this row's request.
    auto seen = peer_->requests(++n);
    ASSERT_EQ(seen.size(), n);
    const http_request_record& last = seen.back();
    EXPECT_EQ(last.method, "GET");
    EXPECT_EQ(last.target, std::string("/") + r.path);
    if (r.range) EXPECT_EQ(last.header("Range"), r.range);
    else EXPECT_FALSE(last.has_header("Range"));
    EXPECT_EQ(last.header("Cache-Control"), "no-cache");
    EXPECT_EQ(last.header("Pragma"), "no-cache");
  }
}

// The steps build on each other: the same target is created, replaced by a larger body, then left
// alone by a failed fetch. Reordering them changes what the later reads must find.
TEST_P(plain_cases, files) {
  ASSERT_TRUE(peer_->ok());
  const std::string target = out_ / "r.bin";

  EXPECT_TRUE(http_get_to_file(peer_->url("data/r.bin"), target));
  EXPECT_EQ(out_.read("r.bin"), kBody);

  // Replaced as a whole by a later download.
  EXPECT_TRUE(http_get_to_file(peer_->url("data/large.bin"), target));
  EXPECT_EQ(out_.read("r.bin"), kLarge);

  // 404: false, the existing file unchanged.
  EXPECT_FALSE(http_get_to_file(peer_->url("data/missing.bin"), target));
  EXPECT_EQ(out_.read("r.bin"), kLarge);

  // 404 with no file there: none is made.
  EXPECT_FALSE(http_get_to_file(peer_->url("data/missing.bin"), out_ / "never.bin"));

  // A zero-length body makes an empty file.
  EXPECT_TRUE(http_get_to_file(peer_->url("data/empty.bin"), out_ / "empty.bin"));
  EXPECT_TRUE(test_support::scratch_dir::exists_at(out_ / "empty.bin"));
  EXPECT_EQ(out_.read("empty.bin"), "");

  // No temporary file is left beside the targets.
  EXPECT_EQ(names_in(out_.path()), (std::vector<std::string>{"empty.bin", "r.bin"}));

  // The five are r.bin, large.bin, missing.bin twice and empty.bin. Failed downloads count too,
  // and a 404 is not asked for again.
  auto seen = peer_->requests(5);
  ASSERT_EQ(seen.size(), 5u);
  for (const auto& r : seen) {
    EXPECT_FALSE(r.has_header("Range"));
    EXPECT_EQ(r.header("Cache-Control"), "no-cache");
    EXPECT_EQ(r.header("Pragma"), "no-cache");
  }
}

// The lambda supplies the test name suffix, which googletest requires to be unique and made of
// letters, digits and underscores. Without it the two runs would be told apart only by index.
INSTANTIATE_TEST_SUITE_P(peers, plain_cases, ::testing::Values(peer_kind::test_server, peer_kind::nginx),
                         [](const auto& info) { return info.param == peer_kind::nginx ? "nginx" : "test_server"; });

// ---- faults, limits and request details (test server) ----

class http_fetcher : public fetcher_env {
 protected:
  void SetUp() override {
    fetcher_env::SetUp();
    // A fatal failure in SetUp makes googletest skip the test body, so the tests below can use
    // server_ without checking it again.
    ASSERT_TRUE(server_.ok());
    server_.put("/r.bin", kBody);
  }
  std::string url(const std::string& relative = "r.bin") const { return server_.url(relative); }

  http_test_server server_;
};

TEST_F(http_fetcher, faults_in_memory) {
  struct row {
    http_fault fault;
    std::int32_t start, count;
    bool ok;
    std::string appended;
    // How many requests one call may cost: a complete answer that is refused takes one, a body
    // that breaks off takes all kReadAttempts.
    std::size_t requests;
  } rows[] = {
      {http_fault::not_found, 0, 0, false, "", 1},
      {http_fault::server_error, 0, 19, false, "", 1},
      // No Content-Length: false even with 200 and the whole body.
      {http_fault::no_content_length, 0, 0, false, "", 1},
      {http_fault::no_content_length, 0, 19, false, "", 1},
      // A body that breaks off is tried again, a bounded number of times.
      {http_fault::short_body, 0, 0, false, "", kReadAttempts},
      {http_fault::short_body, 0, 19, false, "", kReadAttempts},
      {http_fault::reset, 0, 0, false, "", kReadAttempts},
      // Range ignored: 200 with the whole body counts.
      {http_fault::ignore_range, 0, 19, true, kBody, 1},
      {http_fault::ignore_range, 100, 0, true, kBody, 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.fault));
    server_.clear_requests();
    // Without a count the fault holds for every attempt of the call, which is why the broken-off
    // rows see three requests and still fail. The next row's injection takes its place.
    server_.inject("/r.bin", r.fault);
    bytes list = to_bytes("kept");
    EXPECT_EQ(http_get_range(url(), &list, r.start, r.count), r.ok);
    EXPECT_EQ(list, to_bytes("kept" + r.appended)) << "a failed fetch leaves the list as it was";
    EXPECT_EQ(server_.request_count(), r.requests);
  }
}

TEST_F(http_fetcher, a_body_that_broke_off_once_is_fetched_again) {
  for (http_fault fault : {http_fault::reset, http_fault::short_body}) {
    SCOPED_TRACE(static_cast<int>(fault));
    server_.clear_requests();
    // The fault covers the first two answers only, so the third and last permitted attempt gets
    // the real body. One more faulty answer would make the call fail.
    server_.inject("/r.bin", fault, kReadAttempts - 1);
    bytes list;
    EXPECT_TRUE(http_get_range(url(), &list, 0, 19));
    // Exactly 19 bytes must arrive: whatever a broken-off attempt had already received may not
    // stay in front of the good body.
    EXPECT_EQ(list, to_bytes(kBody.substr(0, 19)));
    ASSERT_EQ(server_.request_count(), static_cast<std::size_t>(kReadAttempts));
    // A retry asks for the full original range again; it does not resume after the bytes that came
    // through.
    for (const auto& r : server_.requests()) EXPECT_EQ(r.header("Range"), "bytes=0-18");
  }
}

TEST_F(http_fetcher, faults_in_files) {
  struct row {
    http_fault fault;
    bool ok;
    std::string content;  // of the target afterwards
  } rows[] = {
      {http_fault::not_found, false, "old"},
      {http_fault::server_error, false, "old"},
      {http_fault::short_body, false, "old"},
      {http_fault::reset, false, "old"},
      // Only the status counts here: a whole chunked body is a whole body.
      {http_fault::no_content_length, true, kBody},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.fault));
    // The target is put back for each row, because a successful row replaces it and the failing
    // ones must be seen to keep "old".
    out_.write("t.bin", "old");
    server_.clear_requests();
    server_.inject("/r.bin", r.fault);
    EXPECT_EQ(http_get_to_file(url(), out_ / "t.bin"), r.ok);
    EXPECT_EQ(out_.read("t.bin"), r.content);
    EXPECT_EQ(names_in(out_.path()), std::vector<std::string>{"t.bin"}) << "no partial file is left";
    // Unlike http_get_range, a download to a file is not tried again, so even short_body and reset
    // cost a single request.
    EXPECT_EQ(server_.request_count(), 1u);
  }
}

TEST_F(http_fetcher, a_silent_server_is_given_up_after_the_timeout) {
  for (http_fault fault : {http_fault::stall_before_headers, http_fault::stall_in_body}) {
    SCOPED_TRACE(static_cast<int>(fault));
    // Injected once for both calls below: the fault is still in place when the file download
    // follows the range fetch.
    server_.inject("/r.bin", fault);
    bytes list;
    EXPECT_FALSE(http_get_range(url(), &list, 0, 0));
    // The fetcher gave up by itself: the stall still holds on the server.
    EXPECT_EQ(server_.stalled_count(), 1u);
    EXPECT_TRUE(list.empty());
    // The first stalled request has to be gone before the next fetch. Otherwise the server would
    // hold two and the count of one below would fail.
    release(server_);

    out_.write("t.bin", "old");
    EXPECT_FALSE(http_get_to_file(url(), out_ / "t.bin"));
    // One stalled request, not three, also shows that a timeout is not retried the way a
    // broken-off body is.
    EXPECT_EQ(server_.stalled_count(), 1u);
    EXPECT_EQ(out_.read("t.bin"), "old");
    EXPECT_EQ(names_in(out_.path()), std::vector<std::string>{"t.bin"});
    release(server_);
  }
}

TEST_F(http_fetcher, the_url_is_sent_as_written) {
  server_.put("/a b/c.bin", "spaced");
  bytes list;
  EXPECT_TRUE(http_get_range(url("a%20b/c.bin?day=%32%30&x=1"), &list, 0, 0));
  EXPECT_EQ(list, to_bytes("spaced"));
  // libcurl by default folds "/d/../r.bin" into "/r.bin", which exists here and would succeed. The
  // failure, together with the recorded target below, shows the path went out unfolded.
  EXPECT_FALSE(http_get_range(url("d/../r.bin"), &list, 0, 0));  // the test server refuses ".."
  auto seen = server_.requests();
  ASSERT_EQ(seen.size(), 2u);
  // The escapes stay as the caller wrote them: %32%30 is not decoded to "20", although the server
  // does decode %20 to find "/a b/c.bin".
  EXPECT_EQ(seen[0].target, "/a%20b/c.bin?day=%32%30&x=1");
  EXPECT_EQ(seen[1].target, "/d/../r.bin");
  EXPECT_EQ(seen[0].header_count("Cache-Control"), 1u);
  EXPECT_EQ(seen[0].header_count("Pragma"), 1u);
  EXPECT_FALSE(seen[0].has_header("User-Agent"));
}

TEST_F(http_fetcher, refused_without_a_request) {
  // The real port is used so that a URL wrongly let through would reach this server and show up in
  // the request count at the end.
  const std::string port = std::to_string(server_.port());
  // The length limit covers path and query together, with the leading slash: "/?" plus 2,046
  // characters is 2,048, one too many.
  const std::vector<std::string> urls = {
      "",
      "r.bin",
      "127.0.0.1:" + port + "/r.bin",                // no scheme
      "https://127.0.0.1:" + port + "/r.bin",
      "ftp://127.0.0.1:" + port + "/r.bin",
      "file:///etc/hostname",
      "http://127.0.0.1:" + port + "/a b",           // not encoded
      "http://127.0.0.1:" + port + "/a\r\nX-Injected: 1",
      url("r.bin").replace(0, 4, "gopher"),
      "http://" + std::string(256, 'a') + "/r.bin",  // host over 255
      url(std::string(2047, 'p')),                   // path "/" + 2047: over 2,047
      url("?" + std::string(2046, 'q')),             // path with query over 2,047
  };
  for (const std::string& u : urls) {
    SCOPED_TRACE(u.substr(0, 80));
    bytes list = to_bytes("kept");
    EXPECT_FALSE(http_get_range(u, &list, 0, 0));
    EXPECT_EQ(list, to_bytes("kept"));
    out_.write("t.bin", "old");
    EXPECT_FALSE(http_get_to_file(u, out_ / "t.bin"));
    EXPECT_EQ(out_.read("t.bin"), "old");
  }
  bytes list;
  // The URL is valid in these calls, so each refusal comes from the other argument: a negative
  // start, a negative count, no list, or an empty target path.
  EXPECT_FALSE(http_get_range(url(), &list, -1, 0));
  EXPECT_FALSE(http_get_range(url(), &list, 0, -19));
  EXPECT_FALSE(http_get_range(url(), nullptr, 0, 0));
  EXPECT_FALSE(http_get_to_file(url(), ""));
  EXPECT_EQ(server_.request_count(), 0u);
}

// The counterpart of the two over-long URLs refused above: one character less gives exactly 2,047,
// with or without a query ("/?" + 2,045). The fetches fail all the same, so only the recorded
// targets prove that they were sent.
TEST_F(http_fetcher, the_longest_path_is_still_sent) {
  const std::string longest = std::string(2046, 'p');  // "/" + 2046 = 2,047
  bytes list;
  EXPECT_FALSE(http_get_range(url(longest), &list, 0, 0));  // 404, but asked
  EXPECT_FALSE(http_get_range(url("?" + std::string(2045, 'q')), &list, 0, 0));
  auto seen = server_.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target.size(), 2047u);
  EXPECT_EQ(seen[1].target.size(), 2047u);
}

TEST_F(http_fetcher, a_range_ending_past_int32_is_written_in_full) {
  bytes list;
  // The last byte is 2147483000 + 1000 - 1 = 2147483999, which is 352 above the largest int32, so
  // the sum has to be formed in a wider type. The start lies far beyond the 300-byte body, hence
  // the 416.
  EXPECT_FALSE(http_get_range(url(), &list, 2147483000, 1000));  // 416
  auto seen = server_.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("Range"), "bytes=2147483000-2147483999");
}

TEST_F(http_fetcher, the_environment_proxy_is_used) {
  // The test server stands in for a proxy: the request arrives there with
  // the absolute URL. Hosts up to 255 characters are asked for, longer ones not.
  http_test_server proxy;
  ASSERT_TRUE(proxy.ok());
  setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
  // 251 letters plus ".net" make exactly 255 characters, the longest host accepted; the "h" put in
  // front below makes 256. The name need not resolve, since the request goes to the proxy.
  const std::string host255 = std::string(251, 'h') + ".net";
  bytes list;
  EXPECT_FALSE(http_get_range("http://" + host255 + "/r.bin", &list, 0, 19));  // the proxy answers 404
  EXPECT_FALSE(http_get_range("http://h" + host255 + "/r.bin", &list, 0, 19));
  out_.write("t.bin", "old");
  EXPECT_FALSE(http_get_to_file("http://" + host255 + "/f.bin", out_ / "t.bin"));
  // Unset before the checks, because a failing ASSERT_EQ returns at once and would leave the proxy
  // set.
  unsetenv("http_proxy");

  auto seen = proxy.requests();
  // Three calls but two requests: the 256-character host is refused before the proxy is contacted.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "http://" + host255 + "/r.bin");
  EXPECT_EQ(seen[0].header("Range"), "bytes=0-18");
  EXPECT_EQ(seen[1].target, "http://" + host255 + "/f.bin");
  EXPECT_EQ(server_.request_count(), 0u);
  EXPECT_EQ(out_.read("t.bin"), "old");
}

TEST_F(http_fetcher, a_target_in_a_missing_directory_fails_cleanly) {
  EXPECT_FALSE(http_get_to_file(url(), out_ / "no/such/dir/r.bin"));
  // The missing parent directories are not created either, so out_ stays empty.
  EXPECT_TRUE(names_in(out_.path()).empty());
}

// ---- hostile servers: slow bytes, endless bodies, redirects ----

// Collects the diagnostic lines while it lives.
class trace_capture {
 public:
  // The sink keeps a pointer to this object, so it must stay at its address until the destructor
  // unregisters it. The destructor clears the sink altogether and doesn't restore an earlier one,
  // so two captures must not overlap.
  trace_capture() { platform::set_debug_sink(&trace_capture::sink, this); }
  ~trace_capture() { platform::set_debug_sink(nullptr, nullptr); }
  // Returns a copy made under the lock, so a caller can inspect it while further lines arrive.
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_;
  }

 private:
  // Static because the sink is a plain function pointer; the object comes back through context.
  // The text is copied into a string, so line need not outlive the call.
  static void sink(void* context, const char* line) {
    auto* self = static_cast<trace_capture*>(context);
    std::lock_guard<std::mutex> hold(self->lock_);
    self->lines_.push_back(line);
  }
  mutable std::mutex lock_;
  std::vector<std::string> lines_;
};

TEST_F(http_fetcher, a_server_sending_a_byte_now_and_then_is_given_up_at_the_deadline) {
  // A byte every 200 ms never trips the one-second stall limit; 300 bytes
  // would take a minute. The whole call ends at its deadline instead.
  server_.inject("/r.bin", http_fault::trickle);
  bytes list = to_bytes("kept");
  EXPECT_FALSE(http_get_range(url(), &list, 0, 0));
  EXPECT_EQ(list, to_bytes("kept"));
  out_.write("t.bin", "old");
  EXPECT_FALSE(http_get_to_file(url(), out_ / "t.bin"));
  EXPECT_EQ(out_.read("t.bin"), "old");
  EXPECT_EQ(names_in(out_.path()), std::vector<std::string>{"t.bin"});
  // A trickle that ends in time is a normal answer.
  server_.set_trickle_interval_ms(1);
  // Four bytes at one-millisecond intervals finish far inside the two-second deadline, so slowness
  // alone is no reason to fail.
  server_.put("/s.bin", "slow");
  server_.inject("/s.bin", http_fault::trickle);
  EXPECT_TRUE(http_get_range(url("s.bin"), &list, 0, 0));
  // "kept" survived the failed fetch on the same list, and the good body is appended behind it.
  EXPECT_EQ(list, to_bytes("keptslow"));
}

TEST(http_total_deadline, is_twice_the_stall_timeout) {
  test_support::scratch_dir program;
  setenv("TARSEL_PROGRAM_DIR", program.path().c_str(), 1);
  // With no general.cfg the stall timeout is 30, so the total is 60. Writing the file then changes
  // the next result to 14, which means the setting is read on each call, not remembered from the
  // first.
  EXPECT_EQ(http_total_seconds(), 60);
  program.write("general.cfg", "[install]\nhttp_timeout=7\n");
  EXPECT_EQ(http_total_seconds(), 14);
  unsetenv("TARSEL_PROGRAM_DIR");
}

// The limit is inclusive: the 300-byte body passes with a limit of 300 and is refused with 299.
// The endless bodies are tried with and without a Content-Length, and also against the default
// limit.
TEST_F(http_fetcher, a_body_longer_than_the_cap_is_refused_without_being_kept) {
  struct row {
    http_fault fault;
    std::uint64_t limit;
    bool ok;
  } rows[] = {
      {http_fault::none, kBody.size(), true},
      {http_fault::none, kBody.size() - 1, false},
      {http_fault::no_content_length, kBody.size(), true},  // files only: a chunked whole body
      {http_fault::no_content_length, kBody.size() - 1, false},
      {http_fault::endless_body, 1u << 20, false},
      {http_fault::endless_chunked, 1u << 20, false},
      {http_fault::endless_body, http_default_body_limit, false},
      {http_fault::endless_chunked, http_default_body_limit, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(static_cast<int>(r.fault)) + " limit " + std::to_string(r.limit));
    server_.inject("/r.bin", r.fault);
    bytes list = to_bytes("kept");
    // http_get_range refuses an answer without Content-Length whatever the limit is, so the row's
    // ok applies to it only when no fault is injected. The file download follows ok directly.
    const bool ranged_ok = r.ok && r.fault == http_fault::none;
    EXPECT_EQ(http_get_range(url(), &list, 0, 0, r.limit), ranged_ok);
    EXPECT_EQ(list, to_bytes(ranged_ok ? "kept" + kBody : "kept"));
    out_.write("t.bin", "old");
    EXPECT_EQ(http_get_to_file(url(), out_ / "t.bin", r.limit), r.ok);
    EXPECT_EQ(out_.read("t.bin"), r.ok ? kBody : "old");
    EXPECT_EQ(names_in(out_.path()), std::vector<std::string>{"t.bin"}) << "nothing of a refused body is left";
  }
}

TEST_F(http_fetcher, redirects_within_the_same_server_are_followed_three_times) {
  trace_capture traces;
  const std::string here = server_.base_url();
  server_.put("/dest.bin", "moved here");
  struct row {
    const char* name;
    // Pairs of a path and the reply scripted for it: status, body, headers. A chain is built by
    // letting each Location name the next scripted path.
    std::vector<std::pair<std::string, test_support::http_scripted_reply>> scripts;
    bool ok;
    const char* reason;  // of the trace line when refused
  } rows[] = {
      {"302 relative", {{"/r.bin", {302, "", {{"Location", "/dest.bin"}}}}}, true, nullptr},
      {"301 absolute", {{"/r.bin", {301, "gone", {{"Location", here + "dest.bin"}}}}}, true, nullptr},
      {"303", {{"/r.bin", {303, "", {{"Location", "dest.bin"}}}}}, true, nullptr},
      {"307", {{"/r.bin", {307, "", {{"Location", "/dest.bin"}}}}}, true, nullptr},
      {"308", {{"/r.bin", {308, "", {{"Location", "/dest.bin"}}}}}, true, nullptr},
      {"three hops",
       {{"/r.bin", {302, "", {{"Location", "/h1"}}}},
        {"/h1", {302, "", {{"Location", "/h2"}}}},
        {"/h2", {302, "", {{"Location", "/dest.bin"}}}}},
       true, nullptr},
      {"four hops",
       {{"/r.bin", {302, "", {{"Location", "/h1"}}}},
        {"/h1", {302, "", {{"Location", "/h2"}}}},
        {"/h2", {302, "", {{"Location", "/h3"}}}},
        {"/h3", {302, "", {{"Location", "/dest.bin"}}}}},
       false, "too many redirects"},
      {"a loop", {{"/r.bin", {302, "", {{"Location", "/r.bin"}}}}}, false, "too many redirects"},
      {"another host", {{"/r.bin", {302, "", {{"Location", "http://localhost:" + std::to_string(server_.port()) + "/dest.bin"}}}}},
       false, "another scheme, host or port"},
      {"another scheme", {{"/r.bin", {302, "", {{"Location", "https://127.0.0.1:" + std::to_string(server_.port()) + "/dest.bin"}}}}},
       false, "another scheme, host or port"},
      {"no location", {{"/r.bin", {302, "", {}}}}, false, "no location"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    for (const auto& [path, reply] : r.scripts) server_.script(path, reply);
    server_.clear_requests();
    // Lines pile up over the rows, so each row compares against the number present when it began.
    const std::size_t traced = traces.lines().size();
    bytes list;
    EXPECT_EQ(http_get_range(url(), &list, 0, 4), r.ok);
    EXPECT_EQ(list, r.ok ? to_bytes("move") : bytes{});
    // The range has to go along on every hop; without it the final answer would be the whole
    // "moved here" instead of its first four bytes, "move".
    for (const auto& seen : server_.requests()) EXPECT_EQ(seen.header("Range"), "bytes=0-3");
    out_.write("t.bin", "old");
    EXPECT_EQ(http_get_to_file(url(), out_ / "t.bin"), r.ok);
    EXPECT_EQ(out_.read("t.bin"), r.ok ? "moved here" : "old");
    EXPECT_EQ(names_in(out_.path()), std::vector<std::string>{"t.bin"});
    const auto lines = traces.lines();
    if (r.reason) {
      // Two lines because both calls, range and file, are refused and each reports once. The
      // assertion also guarantees that back() has a line to return.
      ASSERT_EQ(lines.size(), traced + 2);
      // rfind with position 0 matches only at the start, so this checks the prefix: the message
      // followed by this server's base URL.
      EXPECT_EQ(lines.back().rfind("http redirect refused: " + here, 0), 0u) << lines.back();
      EXPECT_NE(lines.back().find(std::string("(") + r.reason + ")"), std::string::npos) << lines.back();
    } else {
      // The streamed message is evaluated only on failure. The list never shrinks, so a differing
      // size means it holds at least one line for back().
      EXPECT_EQ(lines.size(), traced) << lines.back();
    }
    // Scripted replies stay until removed, and a leftover /h1 or /h3 would still answer in later
    // rows.
    for (const auto& [path, reply] : r.scripts) server_.unscript(path);
  }
}

TEST_F(http_fetcher, a_redirect_to_another_port_sends_nothing_there) {
  http_test_server other;
  ASSERT_TRUE(other.ok());
  // The file exists on the other server, so a followed redirect would succeed and be noticed.
  // Scheme and host are the same for both; the port alone must cause the refusal.
  other.put("/r.bin", "elsewhere");
  server_.script("/r.bin", {302, "", {{"Location", other.url("r.bin")}}});
  bytes list;
  EXPECT_FALSE(http_get_range(url(), &list, 0, 0));
  EXPECT_FALSE(http_get_to_file(url(), out_ / "t.bin"));
  EXPECT_EQ(other.request_count(), 0u);
}

// ---- the timeout setting ----

TEST(http_timeout, parses_whole_seconds_and_falls_back_to_thirty) {
  // Only plain digits from 1 to 86400 are accepted. Anything else gives 30 and is not clamped or
  // cut: "86401" does not become 86400, nor "5s" 5. Leading zeros are allowed.
  struct row {
    const char* text;
    long seconds;
  } rows[] = {
      {"1", 1},   {"30", 30}, {"7", 7},     {"86400", 86400}, {"000005", 5},
      {"", 30},   {"0", 30},  {"-1", 30},   {"5s", 30},       {"abc", 30},
      {"1.5", 30}, {"86401", 30}, {"9999999999", 30}, {"+3", 30},
  };
  for (const row& r : rows) EXPECT_EQ(parse_http_timeout(r.text), r.seconds) << r.text;
  EXPECT_EQ(parse_http_timeout(nullptr), 30);
}

// The same directory is reused while its file changes, so each expectation depends on the setting
// being read afresh.
TEST(http_timeout, reads_general_cfg_of_the_program_directory) {
  test_support::scratch_dir program;
  setenv("TARSEL_PROGRAM_DIR", program.path().c_str(), 1);
  EXPECT_EQ(http_timeout_seconds(), 30);  // no file
  program.write("general.cfg", "[install]\nhttp_timeout=12\n");
  EXPECT_EQ(http_timeout_seconds(), 12);
  program.write("general.cfg", "[install]\nhttp_timeout=twelve\n");
  EXPECT_EQ(http_timeout_seconds(), 30);
  // The key counts only under [install]; the same valid value in another section leaves the
  // default of 30.
  program.write("general.cfg", "[login]\nhttp_timeout=12\n");
  EXPECT_EQ(http_timeout_seconds(), 30);
  unsetenv("TARSEL_PROGRAM_DIR");
}

}  // namespace
