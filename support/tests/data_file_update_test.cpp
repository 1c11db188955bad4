// Data file update against real HTTP peers on loopback: the in-process test
// server (request records, faults), Debian's nginx (a plain file tree), and a
// scripted raw-socket peer for a download that breaks off after a good probe.
//
// The check memory is module-wide and lives as long as this process, so every
// test uses file names of its own (unique_name).
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug_trace.h"
#include "platform/files.h"
#include "platform/sleep.h"
#include "support/data_file_update.h"
#include "support/data_server_groups.h"
#include "support/http_fetcher.h"
#include "support/packed_file.h"
#include "tests/http_server.h"
#include "tests/nginx_harness.h"
#include "tests/test_support/scratch_dir.h"

namespace {

using test_support::http_fault;
using test_support::http_request_record;
using test_support::http_test_server;
using test_support::scratch_dir;

std::string packed(std::uint64_t packed_time, const std::string& content) {
  std::vector<std::uint8_t> out;
  EXPECT_TRUE(pack_content(reinterpret_cast<const std::uint8_t*>(content.data()), content.size(), packed_time, &out));
  return std::string(out.begin(), out.end());
}

// A file name no other test in this process uses.
std::string unique_name(const std::string& stem) {
  static std::atomic<int> counter{0};
  return stem + "_" + std::to_string(++counter) + ".db";
}

// Names of the entries of a directory (without "." and "..").
std::set<std::string> entries(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    closedir(d);
  }
  return names;
}

// "probe" (the 19-byte header range), "whole" (no Range) or the Range sent.
std::string kind_of(const http_request_record& r) {
  if (!r.has_header("Range")) return "whole";
  if (r.header("Range") == "bytes=0-18") return "probe";
  return "range " + r.header("Range");
}

// Collects the diagnostic lines while it lives.
class trace_capture {
 public:
  trace_capture() { platform::set_debug_sink(&trace_capture::sink, this); }
  ~trace_capture() { platform::set_debug_sink(nullptr, nullptr); }
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_;
  }

 private:
  static void sink(void* context, const char* line) {
    auto* self = static_cast<trace_capture*>(context);
    std::lock_guard<std::mutex> hold(self->lock_);
    self->lines_.push_back(line);
  }
  mutable std::mutex lock_;
  std::vector<std::string> lines_;
};

// The program directory (for general.cfg and the offline marker) and the
// local data directory of one test.
class update_test : public testing::Test {
 protected:
  void SetUp() override {
    setenv("TARSEL_PROGRAM_DIR", program_.path().c_str(), 1);
    set_data_server_groups({}, {});
  }
  void TearDown() override {
    set_data_server_groups({}, {});
    unsetenv("TARSEL_PROGRAM_DIR");
  }
  std::string local(const std::string& name) const { return local_ / name; }

  scratch_dir program_;
  scratch_dir local_;
};

// ---------------------------------------------------------------------------
// Freshness decisions, as a table run against both peers.

struct freshness_case {
  const char* name;
  std::optional<std::string> local;   // the local copy, none when absent
  std::optional<std::string> server;  // the server copy, none when absent (404)
  bool update_result;                 // of update_db_file
  int need;                           // its need when it answered true
  bool fetch_result;                  // of fetch_from_server
  std::vector<std::string> requests;  // fetch_from_server's, in order
  bool replaced;                      // local == server copy afterwards (otherwise as before)
};
void PrintTo(const freshness_case& c, std::ostream* os) { *os << c.name; }

const std::string not_packed = "plain text, not a packed container at all";

std::vector<freshness_case> freshness_cases() {
  const std::string short_file = packed(100, "short").substr(0, 10);
  const std::uint64_t high_bit = 0x8000000000000000ull;
  return {
      {"no_local_file_downloads_without_probe", std::nullopt, packed(200, "server copy"), true, 1, true, {"whole"},
       true},
      {"equal_times_move_no_body", packed(100, "local copy"), packed(100, "server copy"), true, 0, true, {"probe"},
       false},
      {"older_server_copy_keeps_local", packed(200, "local copy"), packed(100, "server copy"), true, -1, true,
       {"probe"}, false},
      {"newer_server_copy_replaces_local", packed(100, "local copy"), packed(200, "server copy"), true, 1, true,
       {"probe", "whole"}, true},
      {"times_compare_unsigned", packed(1, "local copy"), packed(high_bit, "server copy"), true, 1, true,
       {"probe", "whole"}, true},
      {"local_not_packed_fails_without_request", not_packed, packed(200, "server copy"), false, 0, false, {}, false},
      {"local_short_fails_without_request", short_file, packed(200, "server copy"), false, 0, false, {}, false},
      {"local_empty_fails_without_request", std::string(), packed(200, "server copy"), false, 0, false, {}, false},
      {"server_not_packed_fails", packed(100, "local copy"), not_packed, false, 0, false, {"probe"}, false},
      {"server_short_fails", packed(100, "local copy"), short_file, false, 0, false, {"probe"}, false},
      {"server_missing_fails", packed(100, "local copy"), std::nullopt, false, 0, false, {"probe"}, false},
      {"server_missing_without_local_fails", std::nullopt, std::nullopt, true, 1, false, {"whole"}, false},
  };
}

// A peer serving `root` and telling which requests reached it.
class peer {
 public:
  virtual ~peer() = default;
  virtual bool ok() const = 0;
  virtual std::string url(const std::string& relative) const = 0;
  // Every request since the last call, oldest first.
  virtual std::vector<http_request_record> take_requests() = 0;
};

class test_server_peer : public peer {
 public:
  explicit test_server_peer(const std::string& root) : server_(root) {}
  bool ok() const override { return server_.ok(); }
  std::string url(const std::string& relative) const override { return server_.url(relative); }
  std::vector<http_request_record> take_requests() override {
    auto r = server_.requests();
    server_.clear_requests();
    return r;
  }

 private:
  http_test_server server_;
};

// nginx logs a request just after answering it: a closing request for a
// sentinel path marks the end of what a step sent.
class nginx_peer : public peer {
 public:
  explicit nginx_peer(const std::string& root) : nginx_(root) {}
  bool ok() const override { return nginx_.ok(); }
  std::string url(const std::string& relative) const override { return nginx_.url(relative); }
  std::vector<http_request_record> take_requests() override {
    std::vector<std::uint8_t> ignored;
    http_get_range(nginx_.url("sentinel"), &ignored, 0, 0);
    std::vector<http_request_record> logged;
    for (std::size_t want = seen_ + 1;; want = logged.size() + 1) {
      logged = nginx_.wait_for_requests(want);
      if (logged.size() < want || logged.back().path == "/sentinel") break;  // gave up, or complete
    }
    std::vector<http_request_record> fresh(logged.begin() + static_cast<std::ptrdiff_t>(seen_), logged.end());
    seen_ = logged.size();
    if (!fresh.empty() && fresh.back().path == "/sentinel") fresh.pop_back();
    return fresh;
  }

 private:
  test_support::nginx_harness nginx_;
  std::size_t seen_ = 0;
};

enum class peer_kind { test_server, nginx };
void PrintTo(peer_kind kind, std::ostream* os) { *os << (kind == peer_kind::nginx ? "nginx" : "test_server"); }

class freshness : public update_test, public testing::WithParamInterface<std::tuple<peer_kind, freshness_case>> {};

TEST_P(freshness, decides_and_fetches_as_the_table_says) {
  const auto& [kind, c] = GetParam();
  scratch_dir served;
  std::unique_ptr<peer> server;
  if (kind == peer_kind::nginx) {
    server = std::make_unique<nginx_peer>(served.path());
  } else {
    server = std::make_unique<test_server_peer>(served.path());
  }
  ASSERT_TRUE(server->ok());

  // update_db_file and fetch_from_server each get a name of their own: the
  // first comparison would otherwise make the second one skip its probe.
  const std::string decide_name = unique_name(c.name);
  const std::string fetch_name = unique_name(c.name);
  for (const std::string& name : {decide_name, fetch_name}) {
    if (c.local) local_.write(name, *c.local);
    if (c.server) served.write("data/" + name, *c.server);
  }

  int need = 42;
  EXPECT_EQ(update_db_file(server->url("data/" + decide_name), local(decide_name), &need), c.update_result);
  EXPECT_EQ(need, c.update_result ? c.need : 42);
  std::vector<std::string> probe_only;
  for (const auto& kind_name : c.requests) {
    if (kind_name != "whole") probe_only.push_back(kind_name);
  }
  std::vector<std::string> seen;
  for (const auto& r : server->take_requests()) seen.push_back(kind_of(r) + " " + r.path);
  std::vector<std::string> expected;
  for (const auto& k : probe_only) expected.push_back(k + " /data/" + decide_name);
  EXPECT_EQ(seen, expected) << "update_db_file";

  EXPECT_EQ(fetch_from_server(server->url("data/" + fetch_name), local(fetch_name)), c.fetch_result);
  seen.clear();
  for (const auto& r : server->take_requests()) seen.push_back(kind_of(r) + " " + r.path);
  expected.clear();
  for (const auto& k : c.requests) expected.push_back(k + " /data/" + fetch_name);
  EXPECT_EQ(seen, expected) << "fetch_from_server";

  const std::string after = local_.read(fetch_name);
  if (c.replaced) {
    EXPECT_EQ(after, *c.server);
  } else if (c.local) {
    EXPECT_EQ(after, *c.local);
  } else {
    EXPECT_FALSE(scratch_dir::exists_at(local(fetch_name)));
  }
  // Nothing but the data files themselves is left in the directory.
  std::set<std::string> expected_entries;
  for (const std::string& name : {decide_name, fetch_name}) {
    if (scratch_dir::exists_at(local(name))) expected_entries.insert(name);
  }
  EXPECT_EQ(entries(local_.path()), expected_entries);
}

std::string case_name(const testing::TestParamInfo<std::tuple<peer_kind, freshness_case>>& info) {
  return std::string(std::get<0>(info.param) == peer_kind::nginx ? "nginx_" : "test_server_") +
         std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(cases, freshness,
                         testing::Combine(testing::Values(peer_kind::test_server, peer_kind::nginx),
                                          testing::ValuesIn(freshness_cases())),
                         case_name);

// ---------------------------------------------------------------------------
// The five-second check memory.

TEST_F(update_test, a_recent_name_makes_no_request_even_for_another_server_or_directory) {
  scratch_dir served_a, served_b;
  http_test_server a(served_a.path()), b(served_b.path());
  ASSERT_TRUE(a.ok() && b.ok());
  scratch_dir other_local;
  const std::string name = unique_name("recent");
  local_.write(name, packed(100, "local"));
  other_local.write(name, packed(100, "other local"));
  served_a.write(name, packed(100, "server a"));
  served_b.write("elsewhere/" + name, packed(900, "server b, newer"));

  EXPECT_TRUE(fetch_from_server(a.url(name), local(name)));
  EXPECT_EQ(a.request_count(), 1u);

  int need = 42;
  EXPECT_TRUE(update_db_file(b.url("elsewhere/" + name), other_local / name, &need));
  EXPECT_EQ(need, 0);
  EXPECT_TRUE(fetch_from_server(b.url("elsewhere/" + name), other_local / name));
  EXPECT_TRUE(fetch_from_server(a.url(name), local(name)));
  EXPECT_EQ(b.request_count(), 0u);
  EXPECT_EQ(a.request_count(), 1u);
  EXPECT_EQ(other_local.read(name), packed(100, "other local"));

  // A different name is compared at once.
  const std::string fresh = unique_name("recent");
  local_.write(fresh, packed(100, "local"));
  served_a.write(fresh, packed(100, "server a"));
  EXPECT_TRUE(update_db_file(a.url(fresh), local(fresh), &need));
  EXPECT_EQ(a.request_count(), 2u);
}

TEST_F(update_test, the_comparison_is_repeated_once_the_window_has_passed) {
  scratch_dir served;
  http_test_server server(served.path());
  ASSERT_TRUE(server.ok());
  const std::string name = unique_name("window");
  local_.write(name, packed(100, "local"));
  served.write(name, packed(100, "server"));
  int need = 42;
  EXPECT_TRUE(update_db_file(server.url(name), local(name), &need));
  EXPECT_EQ(server.request_count(), 1u);
  served.write(name, packed(200, "server, newer"));
  platform::sleep_ms(5100);
  EXPECT_TRUE(update_db_file(server.url(name), local(name), &need));
  EXPECT_EQ(need, 1);
  EXPECT_EQ(server.request_count(), 2u);
}

TEST_F(update_test, an_unreachable_or_missing_server_copy_is_not_remembered) {
  scratch_dir served;
  http_test_server server(served.path());
  ASSERT_TRUE(server.ok());
  const std::string name = unique_name("unreachable");
  local_.write(name, packed(100, "local"));
  int need = 42;
  EXPECT_FALSE(update_db_file(server.url(name), local(name), &need));  // 404
  server.inject("/" + name, http_fault::reset);
  EXPECT_FALSE(update_db_file(server.url(name), local(name), &need));  // broken probe
  server.clear_faults();
  served.write(name, packed(300, "server"));
  EXPECT_TRUE(update_db_file(server.url(name), local(name), &need));
  EXPECT_EQ(need, 1);
  EXPECT_EQ(server.request_count("/" + name), server.request_count());
  EXPECT_GE(server.request_count(), 3u);
}

TEST_F(update_test, a_download_of_a_missing_file_is_not_remembered_as_a_comparison) {
  scratch_dir served;
  http_test_server server(served.path());
  ASSERT_TRUE(server.ok());
  const std::string name = unique_name("downloaded");
  served.write(name, packed(100, "server"));
  EXPECT_TRUE(fetch_from_server(server.url(name), local(name)));  // whole file, no probe
  EXPECT_TRUE(fetch_from_server(server.url(name), local(name)));  // now a local copy: probed
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(kind_of(requests[0]), "whole");
  EXPECT_EQ(kind_of(requests[1]), "probe");
  EXPECT_EQ(local_.read(name), packed(100, "server"));
}

TEST_F(update_test, each_probe_writes_a_numbered_trace_line) {
  scratch_dir served;
  http_test_server server(served.path());
  ASSERT_TRUE(server.ok());
  const std::string first = unique_name("trace"), second = unique_name("trace"), absent = unique_name("trace");
  for (const std::string& name : {first, second}) {
    local_.write(name, packed(100, "local"));
    served.write(name, packed(100, "server"));
  }
  trace_capture trace;
  int need = 0;
  EXPECT_TRUE(update_db_file(server.url(first), local(first), &need));
  EXPECT_TRUE(update_db_file(server.url(first), local(first), &need));    // recent: no probe
  EXPECT_TRUE(update_db_file(server.url(absent), local(absent), &need));  // no local copy: no probe
  EXPECT_TRUE(update_db_file(server.url(second), local(second), &need));
  auto lines = trace.lines();
  ASSERT_EQ(lines.size(), 2u);
  const std::string prefix = "\r\nupdate_db_file : ";
  ASSERT_EQ(lines[0].compare(0, prefix.size(), prefix), 0) << lines[0];
  const int n = std::atoi(lines[0].c_str() + prefix.size());
  EXPECT_GE(n, 1);
  EXPECT_EQ(lines[0], prefix + std::to_string(n) + " , " + server.url(first));
  EXPECT_EQ(lines[1], prefix + std::to_string(n + 1) + " , " + server.url(second));
}

// ---------------------------------------------------------------------------
// A download that breaks off after a good probe.

// Answers the ranged probe with `header` (206) and every whole-file request
// with the headers of `body` but only its first half, then closes.
class breaking_peer {
 public:
  breaking_peer(std::string header, std::string body) : header_(std::move(header)), body_(std::move(body)) {
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listen_fd_, 16) != 0 || getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~breaking_peer() {
    if (listen_fd_ >= 0) shutdown(listen_fd_, SHUT_RDWR);  // wakes accept
    if (thread_.joinable()) thread_.join();
    if (listen_fd_ >= 0) close(listen_fd_);
  }
  bool ok() const { return port_ > 0; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + path; }
  int probes() const { return probes_; }
  int downloads() const { return downloads_; }

 private:
  void serve() {
    for (;;) {
      int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      std::string request;
      char buffer[2048];
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      std::string answer;
      if (request.find("\r\nRange:") != std::string::npos || request.find("\r\nrange:") != std::string::npos) {
        ++probes_;
        answer = "HTTP/1.1 206 Partial Content\r\nContent-Type: application/octet-stream\r\nContent-Range: bytes 0-" +
                 std::to_string(header_.size() - 1) + "/" + std::to_string(body_.size()) +
                 "\r\nContent-Length: " + std::to_string(header_.size()) + "\r\nConnection: close\r\n\r\n" + header_;
      } else {
        ++downloads_;
        answer = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                 std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_.substr(0, body_.size() / 2);
      }
      send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
      shutdown(fd, SHUT_WR);
      while (recv(fd, buffer, sizeof buffer, 0) > 0) {
      }
      close(fd);
    }
  }

  std::string header_, body_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<int> probes_{0}, downloads_{0};
  std::thread thread_;
};

TEST_F(update_test, a_failed_download_leaves_the_old_copy) {
  const std::string newer = packed(500, std::string(4000, 'n'));
  breaking_peer server(newer.substr(0, 19), newer);
  ASSERT_TRUE(server.ok());
  const std::string name = unique_name("broken");
  const std::string old_copy = packed(100, "old local copy");
  local_.write(name, old_copy);
  EXPECT_FALSE(fetch_from_server(server.url(name), local(name)));
  EXPECT_EQ(server.probes(), 1);
  EXPECT_GE(server.downloads(), 1);
  EXPECT_EQ(local_.read(name), old_copy);
  EXPECT_EQ(entries(local_.path()), std::set<std::string>{name});
}

// ---------------------------------------------------------------------------
// Bad replies never replace a good copy.

// `file` with its content size field set to `size`.
std::string with_content_size(std::string file, std::uint32_t size) {
  for (int i = 0; i < 4; ++i) file[10 + i] = static_cast<char>(size >> (8 * i));
  return file;
}

TEST_F(update_test, a_download_that_is_not_a_packed_file_is_never_stored) {
  const std::string good_local = packed(100, "good local copy");
  const std::string newer = packed(200, std::string(3000, 'n'));
  struct row {
    const char* name;
    bool local_present;
    std::optional<test_support::http_scripted_reply> script;  // otherwise the served file
    std::string served;
    http_fault fault;
  } rows[] = {
      {"error page with status 200", false, test_support::http_scripted_reply{200, "<html>busy, retry</html>", {}}, "",
       http_fault::none},
      {"three bytes with 206", false,
       test_support::http_scripted_reply{206, "\x87\x78\x01", {{"Content-Range", "bytes 0-2/3"}}}, "",
       http_fault::none},
      {"a newer header before a damaged stream", true, std::nullopt,
       newer.substr(0, 19) + std::string(newer.size() - 19, '\x55'), http_fault::none},
      {"a body longer than its header allows", true, std::nullopt, with_content_size(newer, 10), http_fault::none},
      {"an endless body", false, std::nullopt, newer, http_fault::endless_body},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    scratch_dir served;
    http_test_server server(served.path());
    ASSERT_TRUE(server.ok());
    const std::string name = unique_name("bad_reply");
    if (r.local_present) local_.write(name, good_local);
    if (r.script) server.script("/" + name, *r.script);
    else served.write(name, r.served);
    if (r.fault != http_fault::none) server.inject("/" + name, r.fault);
    EXPECT_FALSE(fetch_from_server(server.url(name), local(name)));
    if (r.local_present) {
      EXPECT_EQ(local_.read(name), good_local);
      EXPECT_EQ(entries(local_.path()), std::set<std::string>{name});
    } else {
      EXPECT_TRUE(entries(local_.path()).empty());
    }
    // Once the server answers well, the next call stores the good copy.
    server.clear_faults();
    server.unscript("/" + name);
    served.write(name, newer);
    server.clear_requests();
    EXPECT_TRUE(fetch_from_server(server.url(name), local(name)));
    EXPECT_GE(server.request_count(), 1u) << "the server is asked again";
    EXPECT_EQ(local_.read(name), newer);
    std::filesystem::remove(local(name));
  }
}

TEST_F(update_test, a_container_marked_unusable_is_still_stored) {
  scratch_dir served;
  http_test_server server(served.path());
  ASSERT_TRUE(server.ok());
  const std::string name = unique_name("unusable");
  served.write(name, packed(100, ""));
  EXPECT_TRUE(fetch_from_server(server.url(name), local(name)));
  EXPECT_EQ(local_.read(name), packed(100, ""));
}

// A newer copy announced and then served badly keeps the sound local copy
// in use, said once; without a local copy, or with a damaged one, the
// fetch fails as before.
TEST_F(update_test, a_newer_copy_served_badly_leaves_the_sound_local_copy_in_use) {
  const std::string good_local = packed(100, "good local copy");
  const std::string newer = packed(200, std::string(3000, 'n'));
  struct row {
    const char* name;
    std::string served;
    std::optional<std::string> local;  // none: no local copy
    bool readable;
  } rows[] = {
      {"a damaged stream after a newer header", newer.substr(0, 19) + std::string(newer.size() - 19, '\x55'),
       good_local, true},
      {"a body longer than its header allows", with_content_size(newer, 10), good_local, true},
      {"a cut copy", newer.substr(0, newer.size() / 2), good_local, true},
      {"a newer copy served well", newer, good_local, true},
      {"a damaged local copy", with_content_size(newer, 10), good_local.substr(0, 19) + "xx", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    scratch_dir served;
    http_test_server server(served.path());
    ASSERT_TRUE(server.ok());
    set_data_server_groups({server.url("wt1/")}, {server.url("dx1/")});
    const std::string name = unique_name("kept");
    if (r.local) local_.write(name, *r.local);
    served.write("wt1/" + name, r.served);
    served.write("dx1/" + name, r.served);
    data_fetch_outcome outcome = data_fetch_outcome::failed;
    EXPECT_EQ(fetch_data_file(local(name), name, &outcome), r.readable);
    const bool served_well = r.served == newer;
    const data_fetch_outcome expected = served_well  ? data_fetch_outcome::current
                                        : r.readable ? data_fetch_outcome::kept_local_copy
                                                     : data_fetch_outcome::failed;
    EXPECT_EQ(int(outcome), int(expected));
    EXPECT_EQ(local_.read(name), served_well ? newer : *r.local);
    // Within the window: the same answer, without a request, said no more.
    const std::size_t asked = server.request_count();
    EXPECT_EQ(fetch_data_file(local(name), name, &outcome), r.readable);
    EXPECT_EQ(int(outcome), int(r.readable ? data_fetch_outcome::current : data_fetch_outcome::failed));
    EXPECT_EQ(server.request_count(), asked);
  }
}

// A copy that cannot be had while no newer one was announced (no server
// answers) still fails: only a badly served newer copy keeps the old one.
TEST_F(update_test, an_unanswered_probe_is_no_announced_copy) {
  scratch_dir served;
  http_test_server server(served.path());
  ASSERT_TRUE(server.ok());
  set_data_server_groups({server.url("wt1/")}, {});
  const std::string name = unique_name("unanswered");
  local_.write(name, packed(100, "local"));
  server.inject("/wt1/" + name, http_fault::server_error);
  data_fetch_outcome outcome = data_fetch_outcome::current;
  EXPECT_FALSE(fetch_data_file(local(name), name, &outcome));
  EXPECT_EQ(int(outcome), int(data_fetch_outcome::failed));
}

// ---------------------------------------------------------------------------
// The failure memory of fetch_data_file.

TEST_F(update_test, a_file_that_failed_everywhere_is_not_asked_for_again_within_the_window) {
  scratch_dir served;
  http_test_server server(served.path());
  ASSERT_TRUE(server.ok());
  set_data_server_groups({server.url("wt1/")}, {server.url("dx1/")});
  const std::string name = unique_name("failing");
  const std::string other = unique_name("other");
  EXPECT_FALSE(fetch_data_file(local(name), name));
  EXPECT_EQ(server.request_count(), 2u);  // one per server
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(fetch_data_file(local(name), name));
  EXPECT_EQ(server.request_count(), 2u) << "a recent failure makes no request";
  EXPECT_FALSE(fetch_data_file(local(other), other));
  EXPECT_EQ(server.request_count(), 4u) << "another file is still asked for";

  served.write("dx1/" + name, packed(100, "arrived"));
  platform::sleep_ms(5100);
  EXPECT_TRUE(fetch_data_file(local(name), name));
  EXPECT_EQ(local_.read(name), packed(100, "arrived"));
  EXPECT_EQ(server.request_count("/dx1/" + name), 2u);  // the first failure, then the download
  // A success ends the memory: a later failure counts anew.
  server.clear_requests();
  std::filesystem::remove(local(name));
  std::filesystem::remove(served / ("dx1/" + name));
  EXPECT_FALSE(fetch_data_file(local(name), name));
  EXPECT_EQ(server.request_count(), 2u);
}

// ---------------------------------------------------------------------------
// fetch_data_file: server order and the offline marker.

struct order_case {
  const char* name;
  const char* general_cfg;  // null: no general.cfg
  std::vector<std::string> expected;
};
void PrintTo(const order_case& c, std::ostream* os) { *os << c.name; }

class server_order : public update_test, public testing::WithParamInterface<order_case> {};

TEST_P(server_order, every_server_is_tried_in_the_order_of_the_setting) {
  const order_case& c = GetParam();
  if (c.general_cfg) program_.write("general.cfg", c.general_cfg);
  http_test_server server;  // serves nothing: every attempt fails
  ASSERT_TRUE(server.ok());
  set_data_server_groups({server.url("wt1/"), server.url("wt2/")}, {server.url("dx1/"), server.url("dx2/")});
  const std::string name = unique_name("order");
  EXPECT_FALSE(fetch_data_file(local(name), "data/" + name));
  std::vector<std::string> seen;
  for (const auto& r : server.requests()) seen.push_back(r.path);
  std::vector<std::string> expected;
  for (const auto& group : c.expected) expected.push_back("/" + group + "/data/" + name);
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(scratch_dir::exists_at(local(name)));
}

INSTANTIATE_TEST_SUITE_P(
    cases, server_order,
    testing::Values(order_case{"server_1_dx_first", "[login]\nserver=1\n", {"dx1", "dx2", "wt1", "wt2"}},
                    order_case{"server_0_wt_first", "[login]\nserver=0\n", {"wt1", "wt2", "dx1", "dx2"}},
                    order_case{"server_2_acts_as_0", "[login]\nserver=2\n", {"wt1", "wt2", "dx1", "dx2"}},
                    order_case{"server_01_acts_as_0", "[login]\nserver=01\n", {"wt1", "wt2", "dx1", "dx2"}},
                    order_case{"no_general_cfg_acts_as_0", nullptr, {"wt1", "wt2", "dx1", "dx2"}}),
    [](const testing::TestParamInfo<order_case>& info) { return info.param.name; });

TEST_F(update_test, fetch_stops_at_the_first_server_that_succeeds) {
  scratch_dir served;
  http_test_server server(served.path());
  ASSERT_TRUE(server.ok());
  program_.write("general.cfg", "[login]\nserver=1\n");
  const std::string name = unique_name("first");
  served.write("dx1/" + name, packed(100, "from dx1"));
  served.write("wt1/" + name, packed(100, "from wt1"));
  set_data_server_groups({server.url("wt1/")}, {server.url("dx1/"), server.url("dx2/")});
  EXPECT_TRUE(fetch_data_file(local(name), name));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/dx1/" + name);
  EXPECT_EQ(local_.read(name), packed(100, "from dx1"));
}

TEST_F(update_test, a_server_without_the_file_hands_over_to_the_next) {
  scratch_dir served;
  http_test_server server(served.path());
  ASSERT_TRUE(server.ok());
  const std::string name = unique_name("next");
  local_.write(name, packed(100, "local"));
  served.write("wt2/" + name, packed(200, "from wt2"));
  set_data_server_groups({server.url("wt1/"), server.url("wt2/")}, {server.url("dx1/")});
  EXPECT_TRUE(fetch_data_file(local(name), name));
  std::vector<std::string> seen;
  for (const auto& r : server.requests()) seen.push_back(kind_of(r) + " " + r.path);
  EXPECT_EQ(seen, (std::vector<std::string>{"probe /wt1/" + name, "probe /wt2/" + name, "whole /wt2/" + name}));
  EXPECT_EQ(local_.read(name), packed(200, "from wt2"));
}

TEST_F(update_test, each_servers_latest_answer_is_remembered) {
  scratch_dir served;
  http_test_server server(served.path());
  ASSERT_TRUE(server.ok());
  const std::string wt1 = server.url("wt1/"), wt2 = server.url("wt2/");
  set_data_server_groups({wt1, wt2}, {});
  EXPECT_FALSE(data_server_failed_last(wt1));  // nothing asked yet
  const std::string first = unique_name("answers");
  served.write("wt2/" + first, packed(100, "from wt2"));
  ASSERT_TRUE(fetch_data_file(local(first), first));
  EXPECT_TRUE(data_server_failed_last(wt1));
  EXPECT_FALSE(data_server_failed_last(wt2));
  // wt1 has the next file: it counts as answering again.
  const std::string second = unique_name("answers_again");
  served.write("wt1/" + second, packed(100, "from wt1"));
  ASSERT_TRUE(fetch_data_file(local(second), second));
  EXPECT_FALSE(data_server_failed_last(wt1));
  EXPECT_FALSE(data_server_failed_last(wt2));
}

// A day's mark is missing on most days: the first server's "not found" is
// the answer. No other server is asked, and the server still counts as
// answering; any other file missing there hands over as before.
TEST_F(update_test, a_mark_the_server_does_not_have_is_an_answer_not_a_failure) {
  scratch_dir served;
  http_test_server server(served.path());
  ASSERT_TRUE(server.ok());
  const std::string wt1 = server.url("wt1/"), wt2 = server.url("wt2/"), dx1 = server.url("dx1/");
  set_data_server_groups({wt1, wt2}, {dx1});
  const std::string mark = unique_name("mark") + ".syn";
  EXPECT_FALSE(fetch_data_file(local(mark), mark));
  std::vector<std::string> seen;
  for (const auto& r : server.requests()) seen.push_back(r.path);
  EXPECT_EQ(seen, (std::vector<std::string>{"/wt1/" + mark}));
  EXPECT_FALSE(data_server_failed_last(wt1));
  EXPECT_FALSE(platform::file_exists(local(mark)));
  const std::string other = unique_name("not_a_mark");
  served.write("wt2/" + other, packed(100, "from wt2"));
  ASSERT_TRUE(fetch_data_file(local(other), other));
  EXPECT_TRUE(data_server_failed_last(wt1));
}

TEST_F(update_test, a_local_file_that_is_not_packed_fails_for_every_server) {
  scratch_dir served;
  http_test_server server(served.path());
  ASSERT_TRUE(server.ok());
  const std::string name = unique_name("damaged");
  local_.write(name, not_packed);
  served.write("wt1/" + name, packed(200, "good"));
  served.write("dx1/" + name, packed(200, "good"));
  set_data_server_groups({server.url("wt1/")}, {server.url("dx1/")});
  EXPECT_FALSE(fetch_data_file(local(name), name));
  EXPECT_FALSE(fetch_data_file(local(name), name));
  EXPECT_EQ(server.request_count(), 0u);
  EXPECT_EQ(local_.read(name), not_packed);
}

TEST_F(update_test, no_servers_at_all_is_a_failure) {
  const std::string name = unique_name("none");
  local_.write(name, packed(100, "local"));
  EXPECT_FALSE(fetch_data_file(local(name), name));
}

struct offline_case {
  const char* name;
  bool local_present;
};
void PrintTo(const offline_case& c, std::ostream* os) { *os << c.name; }

class offline_marker : public update_test, public testing::WithParamInterface<offline_case> {};

TEST_P(offline_marker, answers_from_the_local_file_without_network_traffic) {
  const offline_case& c = GetParam();
  program_.write("data_local.txt", "");
  scratch_dir served;
  http_test_server server(served.path());
  ASSERT_TRUE(server.ok());
  const std::string name = unique_name("offline");
  served.write("wt/" + name, packed(900, "newer on the server"));
  served.write("dx/" + name, packed(900, "newer on the server"));
  if (c.local_present) local_.write(name, packed(100, "local"));
  set_data_server_groups({server.url("wt/")}, {server.url("dx/")});
  EXPECT_EQ(fetch_data_file(local(name), name), c.local_present);
  EXPECT_EQ(fetch_from_server(server.url("wt/" + name), local(name)), c.local_present);
  EXPECT_EQ(server.request_count(), 0u);
  if (c.local_present) {
    EXPECT_EQ(local_.read(name), packed(100, "local"));
  } else {
    EXPECT_FALSE(scratch_dir::exists_at(local(name)));
  }
}

INSTANTIATE_TEST_SUITE_P(cases, offline_marker,
                         testing::Values(offline_case{"missing_file_fails", false},
                                         offline_case{"present_file_succeeds", true}),
                         [](const testing::TestParamInfo<offline_case>& info) { return info.param.name; });

TEST(data_server_groups, are_replaced_as_a_whole_and_read_as_copies) {
  set_data_server_groups({"http://127.0.0.1:1/a/", "http://127.0.0.1:1/b/"}, {"http://127.0.0.1:1/c/"});
  EXPECT_EQ(wt_hosts(), (std::vector<std::string>{"http://127.0.0.1:1/a/", "http://127.0.0.1:1/b/"}));
  EXPECT_EQ(dx_hosts(), (std::vector<std::string>{"http://127.0.0.1:1/c/"}));
  set_data_server_groups({}, {"http://127.0.0.1:1/d/"});
  EXPECT_TRUE(wt_hosts().empty());
  EXPECT_EQ(dx_hosts(), (std::vector<std::string>{"http://127.0.0.1:1/d/"}));
  set_data_server_groups({}, {});
}

}  // namespace
