// The sign-in module file against a database module built to the letter of
// its contract: the database's operation table up to get_calendar (slot 10)
// and a trading calendar object of exactly slots 0 to 9. The two classes are
// written here from the contract alone; this file includes none of the
// project's database headers, so nothing appended to them can reach these
// tables (the names are the contract's, as the peer module would declare
// them).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "signin/signin_interface.h"
#include "signin/stock_entry.h"
#include "support/packed_file.h"
#include "tests/fakes/fake_host.h"
#include "tests/fakes/module_library.h"
#include "tests/http_server.h"
#include "tests/test_support/scratch_dir.h"

struct date_stamp {
  std::uint8_t bytes[8];
};
struct stock_handle;
struct chart_bar;
struct chart_info;
struct tick_record;
struct book_block;
struct quote_header;

// The trading calendar object: slots 0 (destructor) and 1 (on_message) of
// super_interface, then 2 to 9, and nothing after.
class trading_calendar : public super_interface {
 public:
  virtual int get_price_adjustment() = 0;                                    // slot 2
  virtual void set_price_adjustment(int value) = 0;                          // slot 3
  virtual date_stamp* pick_random_start_day(date_stamp* out, int unused) = 0;  // slot 4
  virtual date_stamp* current_day_date(date_stamp* out) = 0;                 // slot 5
  virtual int index_of_date(date_stamp date) = 0;                            // slot 6
  virtual bool set_current_day(date_stamp date) = 0;                         // slot 7
  virtual bool next_trading_day(date_stamp date, date_stamp* out) = 0;       // slot 8
  virtual const char* current_data_host() = 0;                               // slot 9
};

// The database's table as far as the sign-in module reaches (slot 10).
class database_interface : public super_interface {
 public:
  virtual chart_bar* get_chart_bars(stock_handle*, int, date_stamp, int, chart_info*) = 0;  // slot 2
  virtual void release_buffer(void*) = 0;                                                  // slot 3
  virtual tick_record* get_ticks_until(stock_handle*, date_stamp, int*) = 0;              // slot 4
  virtual bool get_quote(stock_handle*, book_block*, quote_header*) = 0;                  // slot 5
  virtual void refresh_all_stock() = 0;                                                    // slot 6
  virtual stock_handle* get_stock_handle(const char*) = 0;                                 // slot 7
  virtual void load_stock(stock_handle*) = 0;                                              // slot 8
  virtual void free_all_fenshi_stock() = 0;                                                // slot 9
  virtual trading_calendar* get_calendar() = 0;                                            // slot 10
};

namespace {

class letter_calendar final : public trading_calendar {
 public:
  explicit letter_calendar(std::string host) : host_(std::move(host)) {}
  int get_price_adjustment() override { return 1; }
  void set_price_adjustment(int) override {}
  date_stamp* pick_random_start_day(date_stamp* out, int) override { return out; }
  date_stamp* current_day_date(date_stamp* out) override { return out; }
  int index_of_date(date_stamp) override { return -1; }
  bool set_current_day(date_stamp) override { return false; }
  bool next_trading_day(date_stamp, date_stamp*) override { return false; }
  const char* current_data_host() override {
    ++host_calls;
    return host_.c_str();
  }
  std::atomic<int> host_calls{0};

 private:
  std::string host_;
};

class letter_database final : public database_interface {
 public:
  explicit letter_database(trading_calendar* calendar) : calendar_(calendar) {}
  chart_bar* get_chart_bars(stock_handle*, int, date_stamp, int, chart_info*) override { return nullptr; }
  void release_buffer(void*) override {}
  tick_record* get_ticks_until(stock_handle*, date_stamp, int* count) override {
    if (count) *count = 0;
    return nullptr;
  }
  bool get_quote(stock_handle*, book_block*, quote_header*) override { return false; }
  void refresh_all_stock() override {}
  stock_handle* get_stock_handle(const char*) override { return nullptr; }
  void load_stock(stock_handle*) override {}
  void free_all_fenshi_stock() override {}
  trading_calendar* get_calendar() override { return calendar_; }

 private:
  trading_calendar* calendar_;
};

std::string packed_list(const std::vector<std::string>& codes) {
  std::string content;
  for (const std::string& code : codes) {
    char record[40] = {};
    code.copy(record, 10);
    content.append(record, sizeof record);
  }
  std::vector<std::uint8_t> packed;
  EXPECT_TRUE(pack_content(reinterpret_cast<const std::uint8_t*>(content.data()), content.size(), 1000, &packed));
  return std::string(packed.begin(), packed.end());
}

TEST(signin_with_a_contract_peer, sign_in_takes_the_data_server_from_calendar_slot_9) {
  test_support::scratch_dir dir;
  test_support::http_test_server server;
  server.put("/data/sh.txt", packed_list({"600000"}));
  server.put("/data/sz.txt", packed_list({"000001"}));
  server.put("/data/zs.txt", packed_list({"000300"}));
  dir.write("general.cfg", "[login]\nserver=0\n[install]\nweb_server=" + server.base_url() +
                               "\ndata_host=127.0.0.1\nguest_user=b\nguest_password=tovqan\nhttp_timeout=5\n");
  dir.write("debug.txt", "");  // the built-in sign-in: no vendor server needed
  dir.write("data/.keep", "");  // the lists live in data/ of the current directory
  char saved_cwd[4096];
  ASSERT_NE(getcwd(saved_cwd, sizeof saved_cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  setenv("TARSEL_PROGRAM_DIR", dir.path().c_str(), 1);

  letter_calendar calendar(server.base_url());
  letter_database database(&calendar);
  fake_host host;
  host.set_module(MODULE_DATABASE, &database);
  {
    module_library library("signin.so");
    ASSERT_TRUE(library.loaded()) << library.error();
    auto* instance = static_cast<signin*>(library.open(&host));
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(instance->login("", ""));
    EXPECT_GE(calendar.host_calls.load(), 1);
    std::vector<stock_entry> pool(8);
    const int n = instance->copy_stock_pool(pool.data(), unsigned(pool.size()));
    ASSERT_EQ(n, 3);
    EXPECT_STREQ(pool[0].code, "000300");
    EXPECT_STREQ(pool[1].code, "000001");
    EXPECT_STREQ(pool[2].code, "600000");
    EXPECT_EQ(instance->get_market(600000), 2);
    library.close(instance);
  }
  EXPECT_EQ(chdir(saved_cwd), 0);
  unsetenv("TARSEL_PROGRAM_DIR");
}

}  // namespace
