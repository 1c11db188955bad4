// The stock name lists against a real data server on loopback: which URLs
// are asked, the fallback download, the order of the pool, the markets.
// Signed in through the built-in reply, which still takes its lists from the
// data server the database module names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/files.h"
#include "signin/get_stock.h"
#include "signin/stock_lists.h"
#include "signin/tests/signin_test_env.h"
#include "tests/http_server.h"

namespace {

using signin_test::list_row;
using signin_test::packed_list;

// The server doubles as the data host, and debug.txt selects the built-in reply, so a test only
// has to put lists on the server or into data/ and call login. Members are destroyed in reverse
// order: the instance goes first, while the server and the host it points to still exist.
class signin_lists : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.ok());
    env.database.calendar.data_host = server.base_url();
    env.dir.write("debug.txt", "");
  }

  // Asks for the size with a null buffer, then copies that many entries and returns their codes in
  // pool order. A negative size is treated as zero, since it could not size the vector.
  std::vector<std::string> pool_codes() {
    const int n = instance.copy_stock_pool(nullptr, 0);
    std::vector<stock_entry> pool(std::max(n, 0));
    if (n > 0) instance.copy_stock_pool(pool.data(), n);
    std::vector<std::string> codes;
    for (const stock_entry& e : pool) codes.push_back(signin_test::code_of(e));
    return codes;
  }
  std::vector<std::string> request_paths() {
    std::vector<std::string> paths;
    for (const auto& r : server.requests()) paths.push_back(r.path);
    return paths;
  }

  signin_test::signin_env env;
  test_support::http_test_server server;
  get_stock instance{&env.host};
};

// The stocks of sh and sz are merged in ascending code order behind the indexes, although each
// file holds them in descending order. get_market answers 1 for sz, 2 for sh, 3 for zs and 0 for a
// code in no list, such as 600001. Codes are looked up as numbers, so 000522 is asked for as 522.
TEST_F(signin_lists, pool_is_indexes_reversed_then_stocks_by_code) {
  server.put("/data/sh.txt", packed_list({{"600019", "SG"}, {"600000", "PF"}}));
  server.put("/data/sz.txt", packed_list({{"000568", "LZ", 9}, {"000522", "BY"}}));
  server.put("/data/zs.txt", packed_list({{"399001", "X"}, {"000001", "Y"}}));
  ASSERT_TRUE(instance.login("", ""));

  EXPECT_EQ(pool_codes(), (std::vector<std::string>{"000001", "399001", "000522", "000568", "600000", "600019"}));
  EXPECT_EQ(instance.get_market(600000), 2);
  EXPECT_EQ(instance.get_market(600019), 2);
  EXPECT_EQ(instance.get_market(522), 1);
  EXPECT_EQ(instance.get_market(568), 1);
  EXPECT_EQ(instance.get_market(399001), 3);
  EXPECT_EQ(instance.get_market(1), 3);
  EXPECT_EQ(instance.get_market(600001), 0);

  std::vector<stock_entry> pool(6);
  ASSERT_EQ(instance.copy_stock_pool(pool.data(), 6), 6);
  // Index 3 is 000568, behind two indexes and 000522, so the name and extra value of that row must
  // have moved with it through the merge.
  EXPECT_EQ(std::string(pool[3].name), "LZ");
  EXPECT_EQ(pool[3].extra, 9);

  // Only the freshness-check URLs under "data/" were needed; the local
  // copies were made from them.
  const auto paths = request_paths();
  for (const char* p : {"/data/sh.txt", "/data/sz.txt", "/data/zs.txt"})
    EXPECT_NE(std::find(paths.begin(), paths.end(), p), paths.end()) << p;
  for (const char* p : {"/sh.txt", "/sz.txt", "/zs.txt"})
    EXPECT_EQ(std::find(paths.begin(), paths.end(), p), paths.end()) << p;
  EXPECT_TRUE(env.dir.exists_at(env.dir / "data/sh.txt"));
  EXPECT_TRUE(platform::file_exists(platform::temp_dir() + list_unpack_file_name)) << "left in place";
}

// The lists exist only at the server root, so the requests under data/ fail and the root copies
// are fetched instead. For sh.txt that makes exactly one request at each address.
TEST_F(signin_lists, direct_download_when_the_freshness_check_fails) {
  server.put("/sh.txt", packed_list({{"600000", "PF"}}));
  server.put("/sz.txt", packed_list({{"000001", "PA"}}));
  server.put("/zs.txt", packed_list({{"000300", "HS"}}));
  ASSERT_TRUE(instance.login("", ""));
  EXPECT_EQ(pool_codes(), (std::vector<std::string>{"000300", "000001", "600000"}));
  EXPECT_EQ(server.request_count("/data/sh.txt"), 1u);
  EXPECT_EQ(server.request_count("/sh.txt"), 1u);
  EXPECT_EQ(server.request_count("/zs.txt"), 1u);
}

TEST_F(signin_lists, base_url_gets_one_slash) {
  for (const std::string& base : {server.base_url(), server.base_url().substr(0, server.base_url().size() - 1)}) {
    server.clear_requests();
    env.database.calendar.data_host = base;
    ASSERT_TRUE(instance.login("", ""));
    instance.logout();
    // Without this check the loop below would pass on an empty request list. A target starts at
    // the path, without the scheme, so a double slash in it comes from joining the base and the
    // file name.
    ASSERT_FALSE(server.requests().empty()) << base;
    for (const auto& r : server.requests()) EXPECT_EQ(r.target.find("//"), std::string::npos) << r.target;
  }
}

// Files already in data/ stay in use when the downloads fail, and the missing sz list adds no
// stocks without failing the sign-in.
TEST_F(signin_lists, failed_downloads_keep_the_local_lists) {
  env.dir.write("data/sh.txt", packed_list({{"600036", "ZS"}}));
  env.dir.write("data/zs.txt", packed_list({{"000016", "SZ50"}}));
  // Nothing on the server: every request is a 404.
  ASSERT_TRUE(instance.login("", ""));
  EXPECT_EQ(pool_codes(), (std::vector<std::string>{"000016", "600036"}));
  EXPECT_FALSE(env.dir.exists_at(env.dir / "data/sz.txt")) << "a failed download creates no file";
}

// Status 200 is not enough for a download to be accepted; the body must be a usable list as well.
// Nothing is put under data/ on the server, so the instance arrives at the scripted addresses
// through its fallback.
TEST_F(signin_lists, an_error_page_from_the_direct_download_never_replaces_a_list) {
  env.dir.write("data/sh.txt", packed_list({{"600036", "ZS"}}));
  server.script("/sh.txt", {200, "<html>maintenance</html>", {}});
  server.script("/sz.txt", {200, "<html>maintenance</html>", {}});
  ASSERT_TRUE(instance.login("", ""));
  EXPECT_EQ(pool_codes(), (std::vector<std::string>{"600036"}));
  EXPECT_EQ(env.dir.read("data/sh.txt"), packed_list({{"600036", "ZS"}}));
  EXPECT_FALSE(env.dir.exists_at(env.dir / "data/sz.txt")) << "no list is made from an error page";
  // The rejected body must not stay behind under the .download name either.
  EXPECT_FALSE(env.dir.exists_at(env.dir / "data/sz.txt.download"));
  EXPECT_EQ(server.request_count("/sz.txt"), 1u);
}

TEST_F(signin_lists, code_in_two_lists_and_codes_that_start_with_a_letter) {
  // The pool sorts by the numeric code: X12345 counts as 0 and so comes before 000002. 000300
  // appears twice, first as the index and then as the sh stock, because an entry in one list does
  // not displace the same code in another.
  server.put("/data/sh.txt", packed_list({{"600000", "PF"}, {"000300", "HS-sh"}, {"X12345", "odd"}}));
  server.put("/data/sz.txt", packed_list({{"000002", "VK"}}));
  server.put("/data/zs.txt", packed_list({{"000300", "HS"}}));
  ASSERT_TRUE(instance.login("", ""));
  EXPECT_EQ(instance.get_market(300), 2) << "Shanghai is tested first";
  EXPECT_EQ(instance.get_market(0), 2) << "a code text starting with a letter counts as code 0";
  EXPECT_EQ(pool_codes(), (std::vector<std::string>{"000300", "X12345", "000002", "000300", "600000"}));
}

TEST_F(signin_lists, damaged_or_empty_lists_add_nothing) {
  server.put("/data/sh.txt", "this is not a packed container");
  server.put("/sh.txt", "nor is this");
  server.put("/data/sz.txt", signin_test::pack(""));  // content size 0: unusable
  server.put("/sz.txt", signin_test::pack(""));
  // One 40-byte record and 4 more bytes make 44; only the whole record is read, so 000300 is kept.
  server.put("/data/zs.txt", signin_test::pack(signin_test::list_content({{"000300", "HS"}}) + "tail"));
  ASSERT_TRUE(instance.login("", ""));
  EXPECT_EQ(pool_codes(), std::vector<std::string>{"000300"}) << "the 4-byte tail is ignored";
  // Damaged content must not leave an entry with an unreadable code, which would be found as code
  // 0.
  EXPECT_EQ(instance.get_market(0), 0);
}

// data_local.txt stops the requests even though a data host is set and sh.txt is ready on the
// server, so only the local sz list fills the pool.
TEST_F(signin_lists, offline_marker_switches_every_download_off) {
  env.dir.write("data_local.txt", "");
  env.dir.write("data/sz.txt", packed_list({{"000001", "PA"}}));
  server.put("/sh.txt", packed_list({{"600000", "PF"}}));
  ASSERT_TRUE(instance.login("", ""));
  EXPECT_EQ(server.request_count(), 0u);
  EXPECT_EQ(pool_codes(), std::vector<std::string>{"000001"});
}

TEST_F(signin_lists, no_data_server_reads_the_local_lists) {
  env.database.calendar.data_host.clear();  // current_data_host answers null
  env.dir.write("data/sh.txt", packed_list({{"600000", "PF"}}));
  ASSERT_TRUE(instance.login("", ""));
  EXPECT_EQ(pool_codes(), std::vector<std::string>{"600000"});
  EXPECT_EQ(server.request_count(), 0u);

  // Signing out empties the pool, so the second result has to be read from disk again and cannot
  // be carried over from the first.
  instance.logout();
  env.host.set_module(MODULE_DATABASE, nullptr);  // no database module at all
  ASSERT_TRUE(instance.login("", ""));
  EXPECT_EQ(pool_codes(), std::vector<std::string>{"600000"});
}

TEST_F(signin_lists, loading_again_after_logout_adds_no_duplicates_to_the_pool) {
  server.put("/data/sh.txt", packed_list({{"600000", "PF"}}));
  server.put("/data/zs.txt", packed_list({{"000300", "HS"}}));
  ASSERT_TRUE(instance.login("", ""));
  ASSERT_EQ(instance.get_stock_pool(nullptr, 0), 2);
  ASSERT_TRUE(instance.login("", ""));  // signs out first, so the pool starts empty
  EXPECT_EQ(pool_codes(), (std::vector<std::string>{"000300", "600000"}));
}

}  // namespace
