// A fetch within a no_fetch_scope (a thread holding orders_lock) against a
// real loopback server that would hold its answer: no request reaches the
// server, the local copy as it stands answers, and a debug build stops at
// the fetch. Outside the scope the same fetch asks the server again.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/data_file_update.h"
#include "support/data_server_groups.h"
#include "support/packed_file.h"
#include "tests/http_server.h"
#include "tests/test_support/scratch_dir.h"

namespace {

using test_support::http_fault;
using test_support::http_test_server;
using test_support::scratch_dir;

std::string packed(std::uint64_t packed_time, const std::string& content) {
  std::vector<std::uint8_t> out;
  EXPECT_TRUE(pack_content(reinterpret_cast<const std::uint8_t*>(content.data()), content.size(), packed_time, &out));
  return std::string(out.begin(), out.end());
}

class no_fetch : public testing::Test {
 protected:
  void SetUp() override {
    setenv("TARSEL_PROGRAM_DIR", program_.path().c_str(), 1);
    ASSERT_TRUE(server_.ok());
    served_.write("held.db", packed(200, "newer"));
    served_.write("absent.db", packed(200, "absent"));
    local_.write("held.db", packed(100, "older"));
    // Every request for these would be held until the server stops.
    server_.inject("/held.db", http_fault::stall_before_headers);
    server_.inject("/absent.db", http_fault::stall_before_headers);
    set_data_server_groups({server_.url("")}, {});
  }
  void TearDown() override {
    server_.release_stalls();
    set_data_server_groups({}, {});
    unsetenv("TARSEL_PROGRAM_DIR");
  }
  scratch_dir program_;
  scratch_dir local_;
  scratch_dir served_;
  http_test_server server_{served_.path()};
};

#ifdef NDEBUG

TEST_F(no_fetch, a_fetch_in_the_scope_reads_the_local_copy_and_asks_no_server) {
  const std::uint64_t refused = fetches_refused_in_scope();
  {
    const no_fetch_scope outer;
    {
      const no_fetch_scope inner;  // scopes nest
      EXPECT_TRUE(no_fetch_scope::active());
    }
    ASSERT_TRUE(no_fetch_scope::active());
    data_fetch_outcome outcome = data_fetch_outcome::failed;
    EXPECT_TRUE(fetch_data_file(local_ / "held.db", "held.db", &outcome));
    EXPECT_EQ(outcome, data_fetch_outcome::current);
    EXPECT_FALSE(fetch_data_file(local_ / "absent.db", "absent.db", &outcome));
    EXPECT_EQ(outcome, data_fetch_outcome::failed);
    std::vector<data_fetch_outcome> outcomes;
    const std::vector<bool> both =
        fetch_data_files({{local_ / "held.db", "held.db"}, {local_ / "absent.db", "absent.db"}}, &outcomes);
    EXPECT_EQ(both, (std::vector<bool>{true, false}));
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[1], data_fetch_outcome::failed);
  }
  EXPECT_FALSE(no_fetch_scope::active());
  EXPECT_EQ(fetches_refused_in_scope() - refused, 4u);
  EXPECT_EQ(server_.request_count(), 0u) << "a request was made within the scope";
  EXPECT_EQ(local_.read("held.db"), packed(100, "older"));

  // Out of the scope the file is asked for again (and held): the scope,
  // not the check memory, kept the requests away.
  server_.release_stalls();
  server_.inject("/held.db", http_fault::none);
  EXPECT_TRUE(fetch_data_file(local_ / "held.db", "held.db"));
  EXPECT_GE(server_.request_count(), 1u);
  EXPECT_EQ(local_.read("held.db"), packed(200, "newer"));
}

#else

TEST_F(no_fetch, a_debug_build_stops_at_a_fetch_in_the_scope) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        const no_fetch_scope scope;
        fetch_data_file(local_ / "held.db", "held.db");
      },
      "no_fetch_scope");
  EXPECT_EQ(server_.request_count(), 0u);
}

#endif

}  // namespace
