// The reference vendor server within its bounds, tried as a hostile local
// client would: floods of usage reports, unread downloads of a large file,
// floods of long raw paths for the request log. The server runs on
// 127.0.0.1, in this process or (where its memory is measured) as the real
// tarsel_vendor program.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/test_support/loopback_client.h"
#include "tests/test_support/scratch_dir.h"
#include "tools/tests/running_program.h"
#include "tools/vendor/report_intake.h"
#include "tools/vendor/report_log.h"
#include "tools/vendor/request_log.h"
#include "tools/tests/vendor_test_db.h"
#include "tools/vendor/users_file.h"
#include "tools/vendor/vendor_database.h"
#include "tools/vendor/vendor_server.h"

namespace {

using test_support::scratch_dir;

// A connection to 127.0.0.1:`port` from the loopback address `from`.

bool send_all(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads one answer's head, and then up to `body_limit` of its body (all of
// it by default). `*head` the head, `*body` what was read of the body.
bool read_answer(int fd, std::string* head, std::string* body, std::uint64_t body_limit = UINT64_MAX) {
  std::string got;
  char buffer[1 << 16];
  std::size_t end;
  while ((end = got.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  *head = got.substr(0, end + 4);
  const std::size_t at = head->find("Content-Length: ");
  const std::uint64_t length = at == std::string::npos ? 0 : std::stoull(head->substr(at + 16, 20));
  const std::uint64_t want = std::min(length, body_limit);
  *body = got.substr(end + 4);
  body->reserve(want);
  while (body->size() < want) {
    const ssize_t n = recv(fd, buffer, std::min<std::uint64_t>(sizeof buffer, want - body->size()), 0);
    if (n <= 0) return false;
    body->append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

int status_of(const std::string& head) {
  return head.compare(0, 9, "HTTP/1.1 ") == 0 ? std::atoi(head.c_str() + 9) : 0;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

struct bounds_fixture : ::testing::Test {
  scratch_dir dir;
  std::unique_ptr<vendor_server> server;

  void SetUp() override {
    dir.write("root/data/f.bin", "data");
    ASSERT_TRUE(tools_test::put_users(dir / "vendor.db", {{"trader", "s3cret-pass"}}));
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
  }
};

// --- reports -----------------------------------------------------------------

TEST_F(bounds_fixture, a_flood_of_reports_is_answered_alike_and_kept_within_the_address_bound) {
  // Kept before: one report past the retention, one within it.
  const std::int64_t now = std::time(nullptr);
  {
    database_settings place;
    place.file = dir / "vendor.db";
    std::string error;
    auto db = vendor_database::open(place, 1, &error);
    ASSERT_TRUE(db) << error;
    ASSERT_TRUE(db->reports().add({now - 91 * 86400, "127.0.0.9", {{"type", "old"}}}));
    ASSERT_TRUE(db->reports().add({now - 89 * 86400, "127.0.0.9", {{"type", "recent"}}}));
  }
  vendor_settings s = settings();
  s.reports.per_address_per_day = 50;
  s.reports.retention_days = 90;
  start(s);

  // 2,000 posts on one connection from 127.0.0.1, one from 127.0.0.2.
  const int fd = test_support::connect_loopback(server->port(), "127.0.0.1");
  ASSERT_GE(fd, 0);
  int answered_ok = 0;
  for (int i = 0; i < 2000; ++i) {
    ASSERT_TRUE(send_all(fd, "GET /mytarsel/info_post.php?username=u" + std::to_string(i) +
                                 "&type=login&mac=" + std::string(2000, 'm') + " HTTP/1.1\r\nHost: x\r\n\r\n"));
    std::string head, body;
    ASSERT_TRUE(read_answer(fd, &head, &body)) << i;
    answered_ok += status_of(head) == 200 && body == "ok";
  }
  close(fd);
  EXPECT_EQ(answered_ok, 2000);
  const int other = test_support::connect_loopback(server->port(), "127.0.0.2");
  ASSERT_TRUE(send_all(other, "GET /mytarsel/info_post.php?username=v&type=login HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::string head, body;
  ASSERT_TRUE(read_answer(other, &head, &body));
  EXPECT_EQ(body, "ok");
  close(other);

  // Per address and UTC day at most the bound; the other address has its
  // own; the report past the retention went at the start, the other stayed.
  std::map<std::pair<std::string, std::string>, int> per_address_day;
  std::vector<std::string> types;
  for (const nlohmann::json& j : tools_test::kept_reports(dir / "vendor.db")) {
    ++per_address_day[{j["remote"], j["time"].get<std::string>().substr(0, 10)}];
    if (j["remote"] == "127.0.0.9") types.push_back(j["type"]);
  }
  int from_flood = 0;
  for (const auto& [key, count] : per_address_day) {
    if (key.first == "127.0.0.1") {
      EXPECT_LE(count, 50) << key.second;
      from_flood += count;
    }
  }
  EXPECT_GE(from_flood, 50);
  EXPECT_LE(from_flood, 100) << "a flood that spans a midnight has two days' worth at most";
  int from_other = 0;
  for (const auto& [key, count] : per_address_day) from_other += key.first == "127.0.0.2" ? count : 0;
  EXPECT_EQ(from_other, 1);
  EXPECT_EQ(types, (std::vector<std::string>{"recent"}));
}

TEST(report_intake, bounds_each_address_per_day_and_prunes_past_the_retention_at_the_next_day) {
  scratch_dir dir;
  report_log store(dir / "reports.jsonl");
  report_intake intake(store, report_bounds{2, 2});
  const std::int64_t day = 1772409600;  // 2026-03-02T00:00:00Z
  ASSERT_TRUE(intake.open(day + 3600));
  const std::multimap<std::string, std::string> report{{"type", "login"}, {"username", "a"}, {"pass", "x"}};
  struct step {
    const char* remote;
    std::int64_t at;
    report_outcome outcome;
  } steps[] = {
      {"a", day + 3600, report_outcome::kept},
      {"a", day + 3601, report_outcome::kept},
      {"a", day + 3602, report_outcome::over_bound},
      {"b", day + 3603, report_outcome::kept},
      {"a", day + 86399, report_outcome::over_bound},
      {"a", day + 86400 + 5, report_outcome::kept},  // a new day counts anew
      {"a", day + 86400 + 6, report_outcome::kept},
      {"a", day + 86400 + 7, report_outcome::over_bound},
  };
  for (const step& s : steps) EXPECT_EQ(intake.take(s.remote, report, s.at), s.outcome) << s.remote << " " << s.at;
  EXPECT_EQ(lines_of(dir.read("reports.jsonl")).size(), 5u);

  // Two days on, the first day's reports are past the retention: the first
  // report of the day prunes them.
  EXPECT_EQ(intake.take("c", report, day + 3 * 86400 + 5), report_outcome::kept);
  std::vector<std::string> kept;
  for (const std::string& line : lines_of(dir.read("reports.jsonl")))
    kept.push_back(nlohmann::json::parse(line)["time"]);
  EXPECT_EQ(kept, (std::vector<std::string>{"2026-03-03T00:00:05Z", "2026-03-03T00:00:06Z", "2026-03-05T00:00:05Z"}));
  EXPECT_EQ(dir.read("reports.jsonl").find("\"pass\""), std::string::npos);

  // A restart counts what the day kept already.
  report_intake again(store, report_bounds{2, 2});
  ASSERT_TRUE(again.open(day + 3 * 86400 + 10));
  EXPECT_EQ(again.take("c", report, day + 3 * 86400 + 11), report_outcome::kept);
  EXPECT_EQ(again.take("c", report, day + 3 * 86400 + 12), report_outcome::over_bound);

  report_log nowhere(dir / "missing/reports.jsonl");
  report_intake failing(nowhere, report_bounds{});
  EXPECT_EQ(failing.take("a", report, day), report_outcome::failed);
}

// --- the request log ---------------------------------------------------------

TEST(request_log, cut_texts_end_in_dots_and_never_split_an_escape) {
  const struct {
    std::string text;
    std::size_t limit;
    std::string cut;
  } cases[] = {
      {"/short", 10, "/short"},
      {"/abcdefghij", 10, "/abcdef..."},
      {"/ab%D5%C5xyz", 10, "/ab%D5..."},   // "/ab%D5%" would split the next escape
      {"/abc%D5%C5xy", 10, "/abc%D5..."},  // an escape that ends at the cut stays
      {"/abcd%D5xyz", 10, "/abcd..."},     // "/abcd%D" would split one
      {std::string(2000, 'a'), 1024, std::string(1021, 'a') + "..."},
  };
  for (const auto& c : cases) EXPECT_EQ(cut_for_log(c.text, c.limit), c.cut) << c.text;
}

TEST_F(bounds_fixture, long_raw_paths_are_logged_cut_and_the_log_rotates_at_its_size) {
  vendor_settings s = settings();
  s.request_log_max_bytes = 256 * 1024;
  // The front lets such paths through to the server here, so that the log
  // is what bounds them.
  s.limits.max_request_line_bytes = 16 * 1024;
  s.limits.max_head_bytes = 20 * 1024;
  start(s);
  std::string path = "/";
  for (int i = 0; path.size() < 15 * 1024; ++i) path += static_cast<char>(0x80 + i % 0x80);
  const int fd = test_support::connect_loopback(server->port(), "127.0.0.1");
  ASSERT_GE(fd, 0);
  int not_found = 0;
  for (int i = 0; i < 2000; ++i) {
    ASSERT_TRUE(send_all(fd, "GET " + path + std::to_string(i) + " HTTP/1.1\r\nHost: x\r\n\r\n"));
    std::string head, body;
    ASSERT_TRUE(read_answer(fd, &head, &body)) << i;
    not_found += status_of(head) == 404;
  }
  close(fd);
  EXPECT_EQ(not_found, 2000);
  server->stop();

  const std::string current = dir.read("requests.log");
  const std::string older = dir.read("requests.log.1");
  EXPECT_LE(current.size(), s.request_log_max_bytes);
  EXPECT_LE(older.size(), s.request_log_max_bytes);
  EXPECT_GT(older.size(), s.request_log_max_bytes - 2048) << "rotated when the next line would not fit";
  std::size_t lines = 0;
  for (const std::string& text : {older, current}) {
    for (const std::string& line : lines_of(text)) {
      ++lines;
      // time, address, method, target, status, bytes
      const std::size_t from = line.find(" GET ") + 5;
      const std::string target = line.substr(from, line.find(' ', from) - from);
      EXPECT_LE(target.size(), max_logged_field_bytes);
      EXPECT_EQ(target.substr(target.size() - 3), "...");
      EXPECT_NE(line.find(" 404 0"), std::string::npos) << line.substr(0, 100);
    }
  }
  EXPECT_GT(lines, 200u);
  EXPECT_NE(lines_of(current).back().find(" 404 0"), std::string::npos);
}

// --- large files, unread -----------------------------------------------------

char big_byte(std::uint64_t i) { return static_cast<char>((i >> 12) * 7 + (i & 0xfff)); }

std::uint64_t memory_kb(int pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, std::strlen(field), field) == 0)
      return std::strtoull(line.c_str() + std::strlen(field) + 1, nullptr, 10);
  return 0;
}

// The wrong bytes of `body`, taken to start at `first` of the big file.
std::uint64_t wrong_bytes(const std::string& body, std::uint64_t first) {
  std::uint64_t wrong = 0;
  for (std::uint64_t i = 0; i < body.size(); ++i) wrong += body[i] != big_byte(first + i);
  return wrong;
}

TEST(vendor_memory, unread_downloads_of_a_large_file_hold_a_few_chunks_each_not_the_file) {
  scratch_dir dir;
  const std::uint64_t size = 300ull << 20;
  {
    std::filesystem::create_directories(dir / "root/data");
    std::ofstream out(dir / "root/data/big.bin", std::ios::binary);
    std::string block(1 << 20, '\0');
    for (std::uint64_t at = 0; at < size; at += block.size()) {
      for (std::size_t i = 0; i < block.size(); ++i) block[i] = big_byte(at + i);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  // A sanitizer build would keep every freed chunk in its quarantine and
  // count it as resident; keep that small, so that the server's own use
  // is measured.
  const char* asan = std::getenv("ASAN_OPTIONS");
  tools_test::running_program vendor(
      test_support::build_program_dir() + "tarsel_vendor",
      {"serve", "--port", "0", "--root", dir / "root", "--database", dir / "vendor.db", "--request-log",
       dir / "requests.log"},
      {{"ASAN_OPTIONS", std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "quarantine_size_mb=1"}});
  const std::string line = vendor.wait_for_line("listening on ");
  ASSERT_FALSE(line.empty()) << vendor.output();
  const int port = std::atoi(line.c_str() + line.rfind(':') + 1);
  ASSERT_GT(vendor.pid(), 0);

  const std::string request = "GET /data/big.bin HTTP/1.1\r\nHost: x\r\n";
  {
    const int warm = test_support::connect_loopback(port, "127.0.0.1");
    std::string head, body;
    ASSERT_TRUE(send_all(warm, "HEAD /data/big.bin HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_TRUE(read_answer(warm, &head, &body, 0));
    EXPECT_NE(head.find("\r\nContent-Length: 314572800\r\n"), std::string::npos) << head;
    close(warm);
  }
  const std::uint64_t before_kb = memory_kb(vendor.pid(), "VmRSS:");
  ASSERT_GT(before_kb, 0u);

  // Eight downloads that read their head and a first chunk, then stop.
  std::vector<int> unread;
  for (int i = 0; i < 8; ++i) {
    const int fd = test_support::connect_loopback(port, "127.0.0.1");
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(send_all(fd, request + "\r\n"));
    std::string head, body;
    ASSERT_TRUE(read_answer(fd, &head, &body, 65536)) << i;
    EXPECT_EQ(status_of(head), 200);
    EXPECT_NE(head.find("\r\nContent-Length: 314572800\r\n"), std::string::npos) << head;
    EXPECT_EQ(wrong_bytes(body, 0), 0u);
    unread.push_back(fd);
  }
  // Beside them, a range in the middle, whole and exact.
  {
    const int fd = test_support::connect_loopback(port, "127.0.0.1");
    ASSERT_TRUE(send_all(fd, request + "Range: bytes=100000000-104999999\r\n\r\n"));
    std::string head, body;
    ASSERT_TRUE(read_answer(fd, &head, &body));
    EXPECT_EQ(status_of(head), 206);
    EXPECT_NE(head.find("\r\nContent-Range: bytes 100000000-104999999/314572800\r\n"), std::string::npos) << head;
    ASSERT_EQ(body.size(), 5000000u);
    EXPECT_EQ(wrong_bytes(body, 100000000), 0u);
    close(fd);
  }
  // One of the eight goes on to the end of the file: every byte is the
  // file's, though it stood unread.
  {
    std::string rest;
    rest.reserve(size);
    char buffer[1 << 16];
    while (rest.size() < size - 65536) {
      const ssize_t n = recv(unread[0], buffer, std::min<std::uint64_t>(sizeof buffer, size - 65536 - rest.size()), 0);
      ASSERT_GT(n, 0);
      rest.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(wrong_bytes(rest, 65536), 0u);
  }
  const std::uint64_t peak_kb = memory_kb(vendor.pid(), "VmHWM:");
  std::printf("figure: vendor resident memory %llu kB before the downloads, peak %llu kB\n",
              static_cast<unsigned long long>(before_kb), static_cast<unsigned long long>(peak_kb));
  EXPECT_LT(peak_kb - std::min(peak_kb, before_kb), 64u * 1024) << "peak " << peak_kb << " kB, before " << before_kb;
  for (int fd : unread) close(fd);
  EXPECT_EQ(vendor.stop(), 0);
}

}  // namespace
