// The market data catalog: local paths, relative URLs, the directories made
// on the way, and the market of a code asked of the sign-in module.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "database/market_data/data_file_path.h"
#include "database/market_data/market_of_code.h"
#include "signin/signin_interface.h"
#include "tests/fakes/fake_host.h"
#include "tests/test_support/scratch_dir.h"

namespace {

// A sign-in module that knows a fixed table of codes and records what it
// was asked.
class table_signin final : public signin {
 public:
  std::map<int, int> markets;
  std::vector<int> asked;

  bool login(const char*, const char*) override { return false; }
  int get_stock_pool(stock_entry*, unsigned) override { return -1; }
  int get_version() override { return 0; }
  int copy_stock_pool(stock_entry*, unsigned) override { return -1; }
  void logout() override {}
  int get_user_info(user_info*) override { return -1; }
  unsigned md5_hex(const char*, char*, unsigned) override { return 0; }
  int get_market(int code) override {
    asked.push_back(code);
    auto it = markets.find(code);
    return it == markets.end() ? 0 : it->second;
  }
};

class catalog : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TARSEL_PROGRAM_DIR", program_.path().c_str(), 1);
    signin_.markets = {{600000, 2}, {1, 1}, {399001, 3}, {300001, 7}};
    host_.set_module(MODULE_SIGNIN, &signin_);
    market_ = signin_market_lookup(&host_);
  }
  void TearDown() override { unsetenv("TARSEL_PROGRAM_DIR"); }

  std::string data() const { return program_.path() + "data/"; }

  test_support::scratch_dir program_;
  table_signin signin_;
  fake_host host_;
  market_lookup market_;
};

bool is_directory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST_F(catalog, layout_of_every_kind) {
  struct path_case {
    data_kind kind;
    date_stamp date;
    const char* code;
    const char* relative;  // under data/, both locally and in the URL
  };
  const date_stamp jan4 = date_stamp::make(2010, 1, 4);
  const path_case cases[] = {
      {data_kind::fenbi, jan4, "600000", "db/2010/sh/600000/fenbi/20100104-600000.dbz"},
      {data_kind::syn, jan4, "600000", "db/2010/sh/600000/fenbi/20100104-600000.syn"},
      {data_kind::m5, jan4, "600000", "db/2010/sh/600000/m5/201001-600000.db5"},
      {data_kind::day, jan4, "600000", "db/2010/sh/600000/day/2010-600000.day"},
      {data_kind::ex, jan4, "000001", "ex/sz/000001.ex"},
      {data_kind::gb, jan4, "000001", "gb/sz/000001.gb"},
      {data_kind::day, date_stamp::make(2008, 11, 7), "399001", "db/2008/zs/399001/day/2008-399001.day"},
      {data_kind::fenbi, date_stamp::make(998, 3, 9, 10, 1, 2), "000001", "db/0998/sz/000001/fenbi/09980309-000001.dbz"},
      {data_kind::tl, date_stamp{}, nullptr, "tl.db"},
      {data_kind::date_limit, date_stamp{}, nullptr, "date_limit.db"},
  };
  for (const path_case& c : cases) {
    SCOPED_TRACE(c.relative);
    std::string local = "old", url = "old";
    EXPECT_TRUE(data_file_path(c.date, c.code, c.kind, market_, &local, &url));
    EXPECT_EQ(local, data() + c.relative);
    EXPECT_EQ(url, std::string("data/") + c.relative);
    // Every directory of the local path exists; the file itself is not made.
    const std::string dir = local.substr(0, local.rfind('/'));
    EXPECT_TRUE(is_directory(dir)) << dir;
    EXPECT_FALSE(test_support::scratch_dir::exists_at(local));
  }
  // The data directory, made by the first of them, holds the person's
  // account files too: nobody else's to list or read.
  struct stat st;
  ASSERT_EQ(stat(data().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(catalog, market_texts_of_the_signin_numbers) {
  signin_.markets[2] = 4;
  const std::pair<const char*, const char*> cases[] = {
      {"600000", "sh"}, {"000001", "sz"}, {"399001", "zs"}, {"300001", ""}, {"000002", ""},
      {"", ""},         {"abc", ""},      {"600000x", "sh"},
  };
  for (const auto& [code, market] : cases) EXPECT_EQ(market_of_code(code, market_), market) << code;
  EXPECT_EQ(signin_.asked, (std::vector<int>{600000, 1, 399001, 300001, 2, 0, 0, 600000}));
  EXPECT_EQ(code_number("000001"), 1);
  EXPECT_EQ(code_number("600000.sh"), 600000);
  EXPECT_EQ(code_number(" 1"), 0);
  EXPECT_EQ(code_number("-5"), 0);  // a code has no sign
  EXPECT_EQ(code_number("+5"), 0);
  EXPECT_EQ(code_number(nullptr), 0);
  EXPECT_EQ(code_number("99999999999"), INT32_MAX);
}

TEST_F(catalog, no_signin_module_means_no_market) {
  host_.set_module(MODULE_SIGNIN, nullptr);
  EXPECT_EQ(market_of_code("600000", market_), "");
  EXPECT_EQ(market_of_code("600000", signin_market_lookup(nullptr)), "");
  EXPECT_EQ(market_of_code("600000", market_lookup()), "");
}

TEST_F(catalog, unknown_market_leaves_an_empty_segment) {
  std::string local, url;
  EXPECT_TRUE(data_file_path(date_stamp::make(2010, 1, 4), "000002", data_kind::fenbi, market_, &local, &url));
  EXPECT_EQ(local, data() + "db/2010//000002/fenbi/20100104-000002.dbz");
  EXPECT_EQ(url, "data/db/2010//000002/fenbi/20100104-000002.dbz");
  EXPECT_TRUE(data_file_path(date_stamp{}, "000002", data_kind::gb, market_, &local, &url));
  EXPECT_EQ(url, "data/gb//000002.gb");
}

TEST_F(catalog, five_minute_files_are_monthly) {
  std::string a, b, c;
  data_file_path(date_stamp::make(2010, 1, 4), "600000", data_kind::m5, market_, &a, nullptr);
  data_file_path(date_stamp::make(2010, 1, 28, 14, 0, 0), "600000", data_kind::m5, market_, &b, nullptr);
  data_file_path(date_stamp::make(2010, 2, 1), "600000", data_kind::m5, market_, &c, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(a.substr(a.rfind('/') + 1), "201001-600000.db5");
}

TEST_F(catalog, daily_files_are_yearly_in_the_year_directory) {
  std::string a, b, c;
  data_file_path(date_stamp::make(2009, 12, 31), "600000", data_kind::day, market_, &a, nullptr);
  data_file_path(date_stamp::make(2010, 1, 4), "600000", data_kind::day, market_, &b, nullptr);
  data_file_path(date_stamp::make(2010, 12, 31), "600000", data_kind::day, market_, &c, nullptr);
  EXPECT_EQ(a, data() + "db/2009/sh/600000/day/2009-600000.day");
  EXPECT_EQ(b, data() + "db/2010/sh/600000/day/2010-600000.day");
  EXPECT_EQ(b, c);
}

TEST_F(catalog, ex_gb_tl_and_date_limit_ignore_the_date) {
  for (data_kind kind : {data_kind::ex, data_kind::gb, data_kind::tl, data_kind::date_limit}) {
    std::string a, b, ua, ub;
    const char* code = kind == data_kind::ex || kind == data_kind::gb ? "600000" : nullptr;
    data_file_path(date_stamp::make(2010, 1, 4), code, kind, market_, &a, &ua);
    data_file_path(date_stamp::make(1999, 7, 1, 13, 5, 0), code, kind, market_, &b, &ub);
    EXPECT_EQ(a, b);
    EXPECT_EQ(ua, ub);
  }
  // No directory beyond the cache root for the two single files, and no
  // market asked.
  signin_.asked.clear();
  std::string local;
  data_file_path(date_stamp{}, "600000", data_kind::tl, market_, &local, nullptr);
  EXPECT_EQ(local, data() + "tl.db");
  EXPECT_TRUE(signin_.asked.empty());
}

TEST_F(catalog, relative_urls_never_start_with_a_slash_nor_hold_a_backslash) {
  for (int kind = 0; kind <= 6; ++kind)
    for (const char* code : {"600000", "000001", "000002"}) {
      std::string local, url;
      data_file_path(date_stamp::make(2010, 1, 4), code, data_kind(kind), market_, &local, &url);
      EXPECT_NE(url.front(), '/') << url;
      EXPECT_EQ(url.find('\\'), std::string::npos) << url;
      EXPECT_EQ(local.find('\\'), std::string::npos) << local;
      EXPECT_EQ(url.rfind("data/", 0), 0u) << url;
    }
}

TEST_F(catalog, second_call_gives_the_same_outputs_and_keeps_existing_directories) {
  std::string local1, url1, local2, url2;
  data_file_path(date_stamp::make(2010, 1, 4), "600000", data_kind::fenbi, market_, &local1, &url1);
  const std::string dir = local1.substr(0, local1.rfind('/') + 1);
  program_.write(dir.substr(program_.path().size()) + "20100104-600000.dbz", "kept");
  data_file_path(date_stamp::make(2010, 1, 4), "600000", data_kind::fenbi, market_, &local2, &url2);
  EXPECT_EQ(local1, local2);
  EXPECT_EQ(url1, url2);
  EXPECT_EQ(program_.read(local2.substr(program_.path().size())), "kept");
}

TEST_F(catalog, unknown_kinds_and_unusable_codes_leave_the_roots) {
  struct root_case {
    int kind;
    const char* code;
  };
  const root_case cases[] = {
      {8, "600000"},  {-1, "600000"},     {100, nullptr},       {0, nullptr},      {2, ""},
      {0, "../../x"}, {3, "600000/../x"}, {4, "60 0000"},       {1, "12345678901"}, {2, "６"},
  };
  for (const root_case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.kind << " " << (c.code ? c.code : "(null)"));
    std::string local = "old", url = "old";
    EXPECT_FALSE(data_file_path(date_stamp::make(2010, 1, 4), c.code, data_kind(c.kind), market_, &local, &url));
    EXPECT_EQ(local, data());
    EXPECT_EQ(url, "data/");
  }
  EXPECT_FALSE(test_support::scratch_dir::exists_at(program_.path() + "x"));
  EXPECT_FALSE(test_support::scratch_dir::exists_at(data() + "db"));
}

TEST_F(catalog, directory_failures_are_not_reported) {
  // A file where the db directory belongs: the path is still built.
  program_.write("data/db", "not a directory");
  std::string local, url;
  EXPECT_TRUE(data_file_path(date_stamp::make(2010, 1, 4), "600000", data_kind::day, market_, &local, &url));
  EXPECT_EQ(local, data() + "db/2010/sh/600000/day/2010-600000.day");
  EXPECT_EQ(url, "data/db/2010/sh/600000/day/2010-600000.day");
}

}  // namespace
