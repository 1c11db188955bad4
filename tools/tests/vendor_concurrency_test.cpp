// The reference vendor server under many clients at once: sign-ins of
// different users, session checks, usage reports and ranged data requests
// from several threads. Every report is kept exactly once in the database,
// every user's last session is the current one, every range is exact.
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/ini_reader.h"
#include "support/http_fetcher.h"
#include "support/packed_file.h"
#include "tests/test_support/scratch_dir.h"
#include "tools/tests/vendor_test_db.h"
#include "tools/vendor/users_file.h"
#include "tools/vendor/vendor_server.h"

#if defined(__SANITIZE_THREAD__)
// Debian's httplib is a compiled library without ThreadSanitizer
// instrumentation: its atomics (the fast path of its function-local statics)
// are invisible, so the copies it makes between its own threads look like
// races. Accesses made inside it are not checked; the server's handlers,
// stores and logs, which are instrumented, still are.
//
// glibc's iconv (the GBK conversions of names and reports, on several
// workers at once) loads and unloads its converter modules through the
// dynamic loader, under the loader's own lock, which ThreadSanitizer cannot
// see: the loader's allocations made for one thread and freed for another
// look like races. What the loader itself allocates is not checked.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libcpp-httplib.so\ncalled_from_lib:ld-linux-x86-64.so.2\n";
}
#endif

namespace {

constexpr int clients = 6;
constexpr int rounds = 8;

std::string ini_value(const std::vector<std::uint8_t>& body, const char* key) {
  char out[64];
  platform::read_ini_text(reinterpret_cast<const char*>(body.data()), body.size(), "INFO", key, "", out, sizeof out);
  return out;
}

TEST(vendor_concurrency, many_clients_at_once) {
  test_support::scratch_dir dir;
  std::string file(5000, '\0');
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 7);
  dir.write("root/data/tl.db", file);
  std::vector<std::pair<std::string, std::string>> users;
  for (int c = 0; c < clients; ++c) users.emplace_back("user" + std::to_string(c), "pw");
  ASSERT_TRUE(tools_test::put_users(dir / "vendor.db", users));
  std::string error;

  vendor_settings s;
  s.port = 0;
  s.root = dir / "root";
  s.database.file = dir / "vendor.db";
  s.request_log_path = dir / "requests.log";
  vendor_server server(s);
  ASSERT_TRUE(server.start(&error)) << error;
  const std::string base = server.base_url();

  std::atomic<int> failures{0};
  std::vector<std::string> last_session(clients);
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      const std::string user = "user" + std::to_string(c);
      for (int r = 0; r < rounds; ++r) {
        std::vector<std::uint8_t> reply, check, report, range;
        if (!http_get_range(base + "mytarsel/soft_login_new2.php?user=" + user + "&pass=" + md5_hex_of("pw"), &reply,
                            0, 0) ||
            ini_value(reply, "loginstate") != "1") {
          ++failures;
          continue;
        }
        const std::string session = ini_value(reply, "session");
        last_session[c] = session;
        if (!http_get_range(base + "mytarsel/check_session.php?user=" + user + "&session=" + session, &check, 0, 0) ||
            std::string(check.begin(), check.end()) != "true")
          ++failures;
        if (!http_get_range(base + "mytarsel/info_post.php?username=" + user + "&type=login&round=" +
                                std::to_string(r),
                            &report, 0, 0))
          ++failures;
        const int start = (c * 131 + r * 17) % 4000;
        if (!http_get_range(base + "data/tl.db", &range, start, 19) ||
            std::string(range.begin(), range.end()) != file.substr(start, 19))
          ++failures;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);

  for (int c = 0; c < clients; ++c) {
    std::vector<std::uint8_t> check;
    ASSERT_TRUE(http_get_range(base + "mytarsel/check_session.php?user=user" + std::to_string(c) +
                                   "&session=" + last_session[c],
                               &check, 0, 0));
    EXPECT_EQ(std::string(check.begin(), check.end()), "true") << c;
  }
  server.stop();

  const auto reports = tools_test::kept_reports(dir / "vendor.db");
  EXPECT_EQ(reports.size(), std::size_t{clients} * rounds);
  for (const nlohmann::json& r : reports) EXPECT_EQ(r["type"], "login") << r;
  const std::string log = dir.read("requests.log");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), clients * rounds * 4 + clients);
}

}  // namespace
