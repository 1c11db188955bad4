// The stored account at sign-in against damaged files: each of the six
// files missing, empty, short by one byte, oversized, a directory, random
// bytes, a torn append, and one value out of range of each kind. A damaged
// account is refused naming the file with every file byte for byte as it
// was; a sound one is bound, a torn append cut to whole records. Then the
// account lock between two holders and an explicit reset of a damaged
// account.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>

#include "database/account/account_check.h"
#include "database/account_moment.h"
#include "database/period_mark.h"
#include "support/trade_costs.h"
#include "database/account/account_lock.h"
#include "database/account/account_operations.h"
#include "database/account/account_session.h"
#include "database/calendar/run_mode.h"
#include "database/module_state.h"
#include "database/tests/account_fixture.h"
#include "signin/user_info.h"

namespace {

namespace fs = std::filesystem;

// Copies the raw memory of the records, so T must be trivially copyable and its layout in memory
// must be the layout of the file.
template <typename T>
std::string bytes_of(const std::vector<T>& records) {
  return std::string(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(T));
}

// Builds a buy filled at 10.05, that is 1005 cents a share: 500 shares give an amount of 502,500.
// Fields not set here, such as commission and stamp tax, stay zero.
trade_record trade(std::int32_t code, std::int32_t volume) {
  trade_record t{};
  t.code = code;
  t.side = ORDER_SIDE_BUY;
  t.fill_price = price3{10, 5};
  t.volume = volume;
  t.amount = std::int64_t(volume) * 1005;
  // The date is packed with the year above bit 16, the month above bit 8 and the day in the lowest
  // byte. It is a different date from filled_at, which lies in the replayed year 2008.
  t.trade_date = 2026u << 16 | 1u << 8 | 5u;
  t.filled_at = date_stamp::make(2008, 1, 10, 10, 0, 0);
  return t;
}

order_record order(std::int32_t code, std::int32_t side, std::int32_t volume) {
  order_record o{};
  o.code = code;
  o.side = side;
  o.limit = price3{10, 5};
  o.volume = volume;
  o.placed_at = date_stamp::make(2008, 1, 10, 10, 0, 0);
  o.tick_cursor = -1;
  return o;
}

std::string bytes_of_settings(const account_settings& s) { return std::string(reinterpret_cast<const char*>(&s), sizeof s); }

std::string bytes_of_moment(date_stamp moment, std::int32_t day_start_index) {
  account_moment m{};
  m.moment = moment;
  m.day_start_index = day_start_index;
  return std::string(reinterpret_cast<const char*>(&m), sizeof m);
}

std::string bytes_of_mark(std::uint32_t history_count, std::uint32_t fund_points) {
  period_mark m{};
  m.history_count = history_count;
  m.fund_points = fund_points;
  return std::string(reinterpret_cast<const char*>(&m), sizeof m);
}

// The pending orders of the sound account: a buy of 100 at 10.05 and a
// sell of 200 of a position of 500.
std::vector<order_record> sound_orders() { return {order(600000, ORDER_SIDE_BUY, 100), order(1, ORDER_SIDE_SELL, 200)}; }

// Available cash in step with `orders` under `s`'s rates.
void rebalance(account_settings* s, const std::vector<order_record>& orders = sound_orders()) {
  std::int64_t reserved = 0;
  for (const order_record& o : orders)
    if (o.side == ORDER_SIDE_BUY)
      reserved += buy_reservation(o.limit.in_cents() * o.volume,
                                  trade_rates{s->commission_rate, s->stamp_tax_rate, s->stamp_tax_sell_only});
  s->available_cash = s->cash - reserved;
}

// The files of a sound account of alice on its period's second day
// (calendar index 6, 2008-01-10), by kind.
std::map<std::string, std::string> sound_account() {
  account_settings s = default_account_settings(5);
  s.current_day = 6;
  s.cash = 8'703'412;
  rebalance(&s);
  return {
      {"setting", bytes_of_settings(s)},
      {"oders", bytes_of(sound_orders())},
      {"stock", bytes_of(std::vector<position_record>{{1, price3{9, 99}, 500, 300}, {600036, price3{20, 0}, 100, -100}})},
      {"histrade", bytes_of(std::vector<trade_record>{trade(1, 500), trade(600036, 100), trade(600036, 100)})},
      {"todaytrade", bytes_of(std::vector<trade_record>{trade(600036, 100)})},
      {"moneyqx", bytes_of(std::vector<fund_point>{{10'000'000}, {9'950'000}})},
      {"moment", bytes_of_moment(date_stamp::make(2008, 1, 10, 10, 30, 0), 6)},
      {"period", bytes_of_mark(1, 1)},
  };
}

// What each byte of a record holds, for the out-of-range cases.
template <typename T>
std::string with_record(const std::string& file, std::size_t index, const std::function<void(T*)>& change) {
  // Returns a changed copy of the same length, so a case built with it is judged by the value and
  // not by the file size. The record goes through memcpy because its place in the string need not
  // be aligned for T. The index is not checked: the file must hold at least index + 1 records.
  std::string bytes = file;
  T record;
  std::memcpy(&record, bytes.data() + index * sizeof(T), sizeof(T));
  change(&record);
  std::memcpy(bytes.data() + index * sizeof(T), &record, sizeof(T));
  return bytes;
}

// The generator's sequence is laid down by the standard, so a fixed seed gives the same bytes on
// each run and a failing case can be repeated.
std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xff);
  return bytes;
}

// Every entry of the data directory: name -> content ("<dir>" for a
// directory).
using snapshot = std::map<std::string, std::string>;

class account_files_check_test : public account_test {
 protected:
  // The base fixture comes first, then its state is changed: the account is marked not open, so
  // that sign-in decides its state, and the sign-in module is replaced by the stub that knows the
  // markets.
  void SetUp() override {
    account_test::SetUp();
    set_account_open(false);
    host.set_module(MODULE_SIGNIN, &markets);
  }
  // Several tests finish with a session still begun. It is ended here, while the base fixture
  // still stands, and its account lock goes with it.
  void TearDown() override {
    end_account_session();
    account_test::TearDown();
  }

  std::string data() const { return dir / "data/"; }
  std::string path_of(const std::string& kind) const { return data() + kind + "_alice.db"; }

  // Empties the whole data directory first, including lock files and files set aside, so nothing
  // from an earlier case remains. A lock held on the old lock file does not carry over to a new
  // file of that name.
  void write_account(const std::map<std::string, std::string>& files) {
    fs::remove_all(data());
    fs::create_directories(data());
    for (const auto& [kind, bytes] : files) dir.write("data/" + kind + "_alice.db", bytes);
  }

  // Two snapshots are equal only if names and contents agree, so a file that was created, removed
  // or renamed shows up as well as a changed one. A directory is recorded by its marker alone,
  // without what it contains.
  snapshot files_now() const {
    snapshot s;
    for (const auto& e : fs::directory_iterator(data())) {
      const std::string name = e.path().filename().string();
      if (name.rfind("lock_", 0) == 0) continue;  // the lock file, made at sign-in, is not account data
      s[name] = e.is_directory() ? std::string("<dir>") : dir.read("data/" + name);
    }
    return s;
  }

  // A signin whose market sets hold code 1 as an index and 600036 as a
  // stock, as a position file of an earlier version could hold them.
  class market_signin final : public signin {
   public:
    bool login(const char*, const char*) override { return false; }
    int get_stock_pool(stock_entry*, unsigned) override { return 0; }
    int get_version() override { return 0; }
    int copy_stock_pool(stock_entry*, unsigned) override { return 0; }
    void logout() override {}
    int get_user_info(user_info* out) override {
      std::memset(out, 0, sizeof *out);
      // Six bytes: the five letters and the terminating zero.
      std::memcpy(out->user_name, "alice", 6);
      return 0;
    }
    unsigned md5_hex(const char*, char*, unsigned) override { return 0; }
    // Code 1 gives 3, the index market, and 600036 gives 2. Other codes below 600000 give 1.
    int get_market(int code) override { return code == 1 ? 3 : code >= 600000 ? 2 : 1; }
  } markets;
};

enum class outcome { bound, damaged };

struct file_case {
  std::string name;
  std::string kind;         // the file changed
  std::optional<std::string> bytes;  // its new content; nullopt: removed
  bool directory = false;   // made a directory instead
  outcome expected;
  std::optional<std::size_t> cut_to;  // bound with a torn append: the file's size afterwards
  std::string named = std::string();   // the kind the refusal names, when not `kind`
};

std::vector<file_case> file_cases() {
  const auto sound = sound_account();
  std::vector<file_case> cases;
  const std::map<std::string, std::size_t> record{{"setting", 45}, {"oders", 42}, {"stock", 15},       {"histrade", 41},
                                                  {"todaytrade", 41}, {"moneyqx", 8}, {"moment", 11},
                                                  {"period", 16}};
  for (const auto& [kind, bytes] : sound) {
    const bool settings = kind == "setting";
    // Without its orders the account's available cash is off by their
    // reservation; without its positions the pending sell reserves nothing
    // held: both are refused, by the settings and the positions file.
    // Without its history or fund curve, the period mark points past them.
    const bool needed = settings || kind == "oders" || kind == "stock" || kind == "histrade" || kind == "moneyqx";
    const bool appended = kind == "histrade" || kind == "todaytrade" || kind == "moneyqx";
    const std::size_t whole = bytes.size();
    const std::string named = kind == "oders" ? "setting" : kind == "histrade" || kind == "moneyqx" ? "period" : kind;
    cases.push_back(
        {kind + " missing", kind, std::nullopt, false, needed ? outcome::damaged : outcome::bound, std::nullopt, named});
    cases.push_back({kind + " empty", kind, std::string(), false,
                     needed || kind == "moment" || kind == "period" ? outcome::damaged : outcome::bound, std::nullopt,
                     named});
    // A moment one byte short is an earlier version's record, read as such.
    cases.push_back({kind + " one byte short", kind, bytes.substr(0, whole - 1), false,
                     appended || kind == "moment" ? outcome::bound : outcome::damaged,
                     appended ? std::optional<std::size_t>(whole - record.at(kind)) : std::nullopt});
    cases.push_back({kind + " one byte over", kind, bytes + "x", false, appended ? outcome::bound : outcome::damaged,
                     appended ? std::optional<std::size_t>(whole) : std::nullopt});
    cases.push_back({kind + " a directory", kind, std::string(), true, outcome::damaged, std::nullopt});
    // Random figures: only a fund point takes any value.
    cases.push_back({kind + " random bytes", kind, random_bytes(whole, 20261220), false,
                     kind == "moneyqx" ? outcome::bound : outcome::damaged, std::nullopt});
    if (appended)
      cases.push_back({kind + " torn append", kind, bytes + bytes.substr(0, record.at(kind) / 2), false,
                       outcome::bound, whole});
  }

  // The available cash follows the changed rates unless the case is about it.
  auto settings_with = [&](const char* name, std::function<void(account_settings*)> change, outcome expected) {
    return file_case{name, "setting", with_record<account_settings>(sound.at("setting"), 0, [&](account_settings* s) {
                       change(s);
                       if (s->available_cash == 8'703'412 - 100'701) rebalance(s);
                     }), false, expected, std::nullopt};
  };
  cases.push_back(settings_with("cash below 0", [](account_settings* s) { s->cash = -1; }, outcome::damaged));
  cases.push_back(settings_with("available cash below 0", [](account_settings* s) { s->available_cash = -1; },
                                outcome::damaged));
  cases.push_back(settings_with("available cash over cash",
                                [](account_settings* s) { s->available_cash = s->cash + 1; }, outcome::damaged));
  cases.push_back(settings_with("commission rate over 10000", [](account_settings* s) { s->commission_rate = 10001; },
                                outcome::damaged));
  cases.push_back(settings_with("stamp tax rate below 0", [](account_settings* s) { s->stamp_tax_rate = -1; },
                                outcome::damaged));
  cases.push_back(settings_with("T+1 switch 2", [](account_settings* s) { s->t_plus_one = 2; }, outcome::damaged));
  cases.push_back(settings_with("stamp-tax switch 7 (any value)", [](account_settings* s) { s->stamp_tax_sell_only = 7; },
                                outcome::bound));
  cases.push_back(settings_with("period of 0 days", [](account_settings* s) { s->period_days = 0; }, outcome::damaged));
  cases.push_back(settings_with("period start past the calendar",
                                [](account_settings* s) { s->period_start_day = 1'000'000; }, outcome::damaged));
  cases.push_back(settings_with("current day below 0", [](account_settings* s) { s->current_day = -1; },
                                outcome::damaged));
  cases.push_back(settings_with("last closed day past the calendar",
                                [](account_settings* s) { s->last_closed_day = 2'057'878'432; }, outcome::damaged));
  cases.push_back(settings_with("extreme values in range", [](account_settings* s) {
    s->commission_rate = 9999;
    s->stamp_tax_rate = 0;
    s->t_plus_one = 0;
    s->period_days = 2;
    s->cash = 0;
    rebalance(s);
    s->cash = -s->available_cash;  // all of it held back by the buy
    s->available_cash = 0;
  }, outcome::bound));
  cases.push_back(settings_with("rates adding up to 10000", [](account_settings* s) {
    s->commission_rate = 9990;
    s->stamp_tax_rate = 10;
  }, outcome::damaged));

  auto position_with = [&](const char* name, std::function<void(position_record*)> change, outcome expected) {
    return file_case{name, "stock", with_record<position_record>(sound.at("stock"), 1, change), false, expected, std::nullopt};
  };
  cases.push_back(position_with("position code 0", [](position_record* p) { p->code = 0; }, outcome::damaged));
  cases.push_back(position_with("position code 2057878432", [](position_record* p) { p->code = 2057878432; },
                                outcome::damaged));
  cases.push_back(position_with("position cents 100", [](position_record* p) { p->avg_price.cents = 100; },
                                outcome::damaged));
  cases.push_back(position_with("position volume below 0", [](position_record* p) { p->total_volume = -100; },
                                outcome::damaged));
  cases.push_back(position_with("available over the volume", [](position_record* p) { p->available_volume = 101; },
                                outcome::damaged));
  cases.push_back({"position code 999999", "stock",
                   sound.at("stock") + bytes_of(std::vector<position_record>{{999999, price3{1, 0}, 100, 100}}), false,
                   outcome::bound, std::nullopt});

  auto order_with = [&](const char* name, std::function<void(order_record*)> change) {
    return file_case{name, "oders", with_record<order_record>(sound.at("oders"), 0, change), false, outcome::damaged,
                     std::nullopt};
  };
  cases.push_back(order_with("order code 1000000", [](order_record* o) { o->code = 1'000'000; }));
  cases.push_back(order_with("order volume below 0", [](order_record* o) { o->volume = -1; }));
  cases.push_back(order_with("order limit cents 100", [](order_record* o) { o->limit.cents = 100; }));

  auto trade_with = [&](const char* kind, const char* name, std::function<void(trade_record*)> change) {
    return file_case{name, kind, with_record<trade_record>(sound.at(kind), 0, change), false, outcome::damaged, std::nullopt};
  };
  cases.push_back(trade_with("histrade", "history code 0", [](trade_record* t) { t->code = 0; }));
  cases.push_back(trade_with("histrade", "history volume below 0", [](trade_record* t) { t->volume = -5; }));
  cases.push_back(trade_with("todaytrade", "today's fill cents 200", [](trade_record* t) { t->fill_price.cents = 200; }));
  return cases;
}

TEST_F(account_files_check_test, a_damaged_account_is_refused_untouched_and_a_sound_one_is_bound) {
  for (const file_case& c : file_cases()) {
    SCOPED_TRACE(c.name);
    write_account(sound_account());
    const std::string path = path_of(c.kind);
    if (!c.bytes || c.directory) fs::remove(path);
    if (c.directory) fs::create_directories(path + "/inside");
    else if (c.bytes) dir.write("data/" + c.kind + "_alice.db", *c.bytes);
    const snapshot before = files_now();

    begin_account_session("alice");
    std::string reason;
    const int state = account_state(&reason);
    const snapshot after = files_now();
    if (c.expected == outcome::damaged) {
      EXPECT_EQ(state, ACCOUNT_DAMAGED);
      EXPECT_NE(reason.find((c.named.empty() ? c.kind : c.named) + "_alice.db"), std::string::npos) << reason;
      EXPECT_EQ(after, before);
      EXPECT_EQ(the_module().store.user(), "") << "no file operation reaches a damaged account";
      // Trading cannot open it either, and nothing is written on the way.
      date_stamp day = date_stamp::make(2008, 1, 10);
      the_module().settings = default_account_settings(0);
      EXPECT_EQ(restore_account_day(&day), &day);
      EXPECT_EQ(day, date_stamp::make(2008, 1, 10));
      account_settings s{};
      EXPECT_EQ(account_ops::get_settings(&s), 0);
      EXPECT_EQ(files_now(), before);
    } else {
      EXPECT_EQ(state, ACCOUNT_CLOSED) << reason;
      EXPECT_EQ(the_module().store.user(), "alice");
      snapshot expected = before;
      const std::string name = c.kind + "_alice.db";
      if (c.cut_to) expected[name] = expected[name].substr(0, *c.cut_to);
      EXPECT_EQ(after, expected);
    }
    end_account_session();
    take_messages();
  }
}

TEST_F(account_files_check_test, an_account_exists_by_its_six_files_alone_and_a_new_one_is_made_only_where_none_is) {
  // The lock, replay-moment and fund-curve date files make no account.
  dir.write("data/moment_alice.db", std::string(10, '\x01'));
  dir.write("data/lock_alice.db", "");
  begin_account_session("alice");
  EXPECT_EQ(account_state(nullptr), ACCOUNT_CLOSED);
  date_stamp day{};
  restore_account_day(&day);
  EXPECT_EQ(account_state(nullptr), ACCOUNT_OPEN);
  account_settings s{};
  ASSERT_TRUE(the_module().store.read_settings(&s));
  EXPECT_EQ(+s.cash, 10'000'000);
  // The new account does not resume at a moment no account of its own
  // reached: the stray file goes with the making of the account.
  EXPECT_FALSE(std::filesystem::exists(dir / "data/moment_alice.db"));
  EXPECT_TRUE(std::filesystem::exists(dir / "data/lock_alice.db"));
  end_account_session();

  // A sound account is restored as stored, not made anew.
  write_account(sound_account());
  begin_account_session("alice");
  restore_account_day(&day);
  ASSERT_EQ(account_ops::get_settings(&s), 1);
  EXPECT_EQ(+s.cash, 8'703'412);
  EXPECT_EQ(the_module().calendar.index.load(), 6);
}

// A period may start on the calendar's first day: an account there that
// has started its period or reached a moment stays on that day when it is
// restored, with its day's trades; only an account that never started one
// has its day chosen at random.
TEST_F(account_files_check_test, an_account_on_the_calendars_first_day_stays_there) {
  auto files = sound_account();
  account_settings s = default_account_settings(0);
  s.cash = 8'703'412;
  rebalance(&s);
  files["setting"] = bytes_of_settings(s);
  trade_record first_day = trade(600036, 100);
  first_day.filled_at = date_stamp::make(2008, 1, 2, 10, 0, 0);
  files["histrade"] = bytes_of(std::vector<trade_record>{trade(1, 500), first_day});
  files["todaytrade"] = bytes_of(std::vector<trade_record>{first_day});
  for (const char* kept : {"period", "moment"}) {
    SCOPED_TRACE(std::string("with only its ") + kept + " file");
    auto these = files;
    these.erase(std::string(kept) == "period" ? "moment" : "period");
    these["moment"] = bytes_of_moment(date_stamp::make(2008, 1, 2, 10, 30, 0), 0);
    if (std::string(kept) == "period") these.erase("moment");
    for (int round = 0; round < 5; ++round) {
      write_account(these);
      begin_account_session("alice");
      ASSERT_EQ(account_state(nullptr), ACCOUNT_CLOSED);
      date_stamp day{};
      restore_account_day(&day);
      EXPECT_EQ(the_module().calendar.index.load(), 0);
      end_account_session();
    }
  }
}

TEST_F(account_files_check_test, a_position_in_an_index_code_is_reported_and_kept) {
  write_account(sound_account());
  const snapshot before = files_now();
  begin_account_session("alice");
  EXPECT_EQ(account_state(nullptr), ACCOUNT_CLOSED);
  const auto messages = take_messages();
  // One message for two positions: 600036 is in a stock market and is not reported. The code is
  // printed with six digits.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("000001"), std::string::npos) << messages[0];
  EXPECT_EQ(files_now(), before);
  EXPECT_EQ(positions_on_disk().size(), 2u);
}

TEST_F(account_files_check_test, only_an_explicit_reset_moves_damaged_files_aside_and_starts_afresh) {
  auto files = sound_account();
  files["stock"] += "x";
  // 42 bytes are exactly one order, so this file is damaged by its values, while the stock file is
  // damaged by its length.
  files["oders"] = random_bytes(42, 7);
  write_account(files);
  begin_account_session("alice");
  ASSERT_EQ(account_state(nullptr), ACCOUNT_DAMAGED);
  account_ops::reset_account();
  EXPECT_EQ(account_state(nullptr), ACCOUNT_OPEN);

  std::map<std::string, std::string> aside;
  for (const auto& e : fs::directory_iterator(data())) {
    const std::string name = e.path().filename().string();
    const std::size_t at = name.find(".damaged-");
    // The key is the name before ".damaged-", as the rest of the name is not fixed here. The
    // comparison below also proves that no sound file was moved aside.
    if (at != std::string::npos) aside[name.substr(0, at)] = dir.read("data/" + name);
  }
  EXPECT_EQ(aside, (std::map<std::string, std::string>{{"stock_alice.db", files["stock"]},
                                                         {"oders_alice.db", files["oders"]}}));
  EXPECT_EQ(dir.read("data/stock_alice.db"), "");
  EXPECT_EQ(dir.read("data/oders_alice.db"), "");
  EXPECT_EQ(dir.read("data/histrade_alice.db"), files["histrade"]) << "the trade history stays";
  // The settings file was sound, yet the reset replaces it as well: cash goes from 8,703,412 back
  // to the starting sum.
  EXPECT_EQ(+settings_on_disk().cash, 10'000'000);
}

// Files sound one by one that do not fit together: each of the checks
// broken alone, refused by the file it is put down to, and the one way a
// today's trade may be missing from the history (its date deleted).
TEST_F(account_files_check_test, files_that_do_not_fit_together_are_refused_by_the_file_at_fault) {
  const auto sound = sound_account();
  account_settings settings{};
  std::memcpy(&settings, sound.at("setting").data(), sizeof settings);
  struct mismatch_case {
    const char* name;
    std::map<std::string, std::string> changed;  // kind -> new content ("" removes... never: empty content)
    const char* named;                           // nullptr: bound
  };
  account_settings off_by_a_cent = settings;
  off_by_a_cent.available_cash -= 1;
  std::vector<order_record> without_buy = {order(1, ORDER_SIDE_SELL, 200)};
  std::vector<order_record> sell_too_much = {order(600000, ORDER_SIDE_BUY, 100), order(1, ORDER_SIDE_SELL, 501)};
  trade_record another_day = trade(600036, 100);
  another_day.filled_at = date_stamp::make(2008, 1, 9, 10, 0, 0);
  trade_record recorded_elsewhere = trade(600036, 100);
  recorded_elsewhere.trade_date = 2026u << 16 | 1u << 8 | 6u;
  trade_record at_close = trade(600036, 100);
  at_close.filled_at = date_stamp::make(2008, 1, 10, 15, 0, 0);
  const std::string closing_history = bytes_of(std::vector<trade_record>{trade(1, 500), trade(600036, 100), at_close});
  const std::string closing_today = bytes_of(std::vector<trade_record>{at_close});
  const std::vector<mismatch_case> cases = {
      {"available cash a cent off the reservations", {{"setting", bytes_of_settings(off_by_a_cent)}}, "setting"},
      {"a buy lost from the orders", {{"oders", bytes_of(without_buy)}}, "setting"},
      {"a pending sell of more than is held", {{"oders", bytes_of(sell_too_much)}}, "stock"},
      {"no positions for a pending sell", {{"stock", std::string()}}, "stock"},
      {"a today's trade the history lacks",
       {{"histrade", bytes_of(std::vector<trade_record>{trade(1, 500), trade(600036, 100)})},
        {"todaytrade", bytes_of(std::vector<trade_record>{trade(600036, 100), trade(600036, 100), trade(600036, 100)})},
        {"stock", bytes_of(std::vector<position_record>{{1, price3{9, 99}, 500, 300}, {600036, price3{20, 0}, 300, 0}})}},
       "todaytrade"},
      {"a today's trade of another day",
       {{"histrade", sound.at("histrade") + bytes_of(std::vector<trade_record>{another_day})},
        {"todaytrade", bytes_of(std::vector<trade_record>{another_day})}},
       "todaytrade"},
      {"today's buys beyond the shares held",
       {{"stock", bytes_of(std::vector<position_record>{{1, price3{9, 99}, 500, 300}, {600036, price3{20, 0}, 99, 0}})}},
       "stock"},
      {"a moment before a trade of the day", {{"moment", bytes_of_moment(date_stamp::make(2008, 1, 10, 9, 30, 2), 6)}},
       "moment"},
      {"a moment before the period", {{"moment", bytes_of_moment(date_stamp::make(2008, 1, 8, 10, 30, 0), 6)}},
       "moment"},
      {"a moment past the current day", {{"moment", bytes_of_moment(date_stamp::make(2008, 1, 11, 9, 30, 0), 6)}},
       "moment"},
      {"a moment on no trading day", {{"moment", bytes_of_moment(date_stamp::make(2008, 1, 12, 10, 0, 0), 6)}},
       "moment"},
      {"a moment of another size", {{"moment", bytes_of_moment(date_stamp::make(2008, 1, 10, 10, 30, 0), 6) + "x"}},
       "moment"},
      {"a period begun after the history's last record", {{"period", bytes_of_mark(4, 1)}}, "period"},
      {"a period begun after the fund curve's last point", {{"period", bytes_of_mark(1, 3)}}, "period"},
      {"a period begun at the history's end", {{"period", bytes_of_mark(3, 2)}}, nullptr},
      // The history's records of the trade's recording date were deleted
      // (all of them): today's trade stands alone, as it may.
      {"a today's trade whose recording date was deleted from the history",
       {{"todaytrade", bytes_of(std::vector<trade_record>{recorded_elsewhere})}}, nullptr},
      {"a today's trade recorded on a day the history keeps others of",
       {{"todaytrade", bytes_of(std::vector<trade_record>{trade(600036, 100), trade(600036, 100), trade(600036, 100)})},
        {"stock", bytes_of(std::vector<position_record>{{1, price3{9, 99}, 500, 300}, {600036, price3{20, 0}, 300, 0}})}},
       "todaytrade"},
      {"a moment at the last trade of the day", {{"moment", bytes_of_moment(date_stamp::make(2008, 1, 10, 10, 0, 0), 6)}},
       nullptr},
      // A day resumes at 14:59:59 at the latest, a fill at the close included.
      {"a moment at 14:59:59 after a fill at the close",
       {{"histrade", closing_history},
        {"todaytrade", closing_today},
        {"moment", bytes_of_moment(date_stamp::make(2008, 1, 10, 14, 59, 59), 6)}},
       nullptr},
      {"a moment at 14:59:58 after a fill at the close",
       {{"histrade", closing_history},
        {"todaytrade", closing_today},
        {"moment", bytes_of_moment(date_stamp::make(2008, 1, 10, 14, 59, 58), 6)}},
       "moment"},
  };
  for (const mismatch_case& c : cases) {
    SCOPED_TRACE(c.name);
    auto files = sound;
    for (const auto& [kind, bytes] : c.changed) files[kind] = bytes;
    write_account(files);
    const snapshot before = files_now();
    begin_account_session("alice");
    std::string reason;
    const int state = account_state(&reason);
    if (c.named) {
      EXPECT_EQ(state, ACCOUNT_DAMAGED);
      EXPECT_NE(reason.find(std::string(c.named) + "_alice.db"), std::string::npos) << reason;
    } else {
      EXPECT_EQ(state, ACCOUNT_CLOSED) << reason;
    }
    EXPECT_EQ(files_now(), before);
    end_account_session();
    take_messages();
  }
}

// Whatever stands under the name of a per-user file in place of a plain
// file, a link to another user's file or a FIFO, is never opened through:
// the account is refused naming it, at once, and the other file is as it was.
TEST_F(account_files_check_test, a_link_or_a_fifo_in_place_of_a_file_is_refused_as_damaged) {
  for (const char* kind : {"setting", "oders", "stock", "histrade", "todaytrade", "moneyqx", "moment", "period",
                           "qxdates", "journal", "lock"}) {
    for (const bool fifo : {false, true}) {
      SCOPED_TRACE(std::string(kind) + (fifo ? " as a FIFO" : " as a link"));
      write_account(sound_account());
      const std::string other = data() + std::string(kind) + "_bob.db";
      dir.write("data/" + std::string(kind) + "_bob.db", "bob's file");
      const std::string path = path_of(kind);
      fs::remove(path);
      if (fifo)
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
      else
        fs::create_symlink(other, path);

      begin_account_session("alice");
      std::string reason;
      const int state = account_state(&reason);
      EXPECT_EQ(state, std::string(kind) == "lock" ? ACCOUNT_LOCK_FAILED : ACCOUNT_DAMAGED);
      EXPECT_NE(reason.find(std::string(kind) + "_alice.db"), std::string::npos) << reason;
      date_stamp day{};
      restore_account_day(&day);
      EXPECT_NE(account_state(nullptr), ACCOUNT_OPEN);
      EXPECT_EQ(dir.read("data/" + std::string(kind) + "_bob.db"), "bob's file");
      end_account_session();
      take_messages();
      fs::remove(path);
    }
  }
}

TEST_F(account_files_check_test, files_are_private_to_the_person_and_a_kills_leftovers_of_this_account_go) {
  // A new account's files, and the lock.
  fs::remove_all(data());
  fs::create_directories(data());
  begin_account_session("alice");
  date_stamp day{};
  restore_account_day(&day);
  ASSERT_EQ(account_state(nullptr), ACCOUNT_OPEN);
  account_ops::reset_account();
  int files = 0;
  for (const auto& e : fs::directory_iterator(data())) {
    ++files;
    EXPECT_EQ(fs::status(e.path()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
        << e.path();
  }
  EXPECT_GE(files, 2);
  end_account_session();

  // What a kill left: new files of replacements of this account, of
  // another user's (who may be replacing them right now) and of a user
  // whose name ends like this one's; and a file an earlier version made
  // readable by everybody.
  write_account(sound_account());
  fs::permissions(path_of("histrade"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                           fs::perms::others_read);
  const std::vector<std::string> ours = {"setting_alice.db.part.Ab3x9Z", "journal_alice.db.part.000000",
                                         "stock_alice.db.part.zzzzzz"};
  const std::vector<std::string> theirs = {"setting_bob.db.part.Ab3x9Z", "setting_x_alice.db.part.Ab3x9Z",
                                           "setting_alice.db.part.short", "setting_alice.db.damaged-20260101-000000"};
  for (const std::string& name : ours) dir.write("data/" + name, "partial");
  for (const std::string& name : theirs) dir.write("data/" + name, "partial");
  begin_account_session("alice");
  EXPECT_EQ(account_state(nullptr), ACCOUNT_CLOSED);
  for (const std::string& name : ours) EXPECT_FALSE(fs::exists(data() + name)) << name;
  for (const std::string& name : theirs) EXPECT_TRUE(fs::exists(data() + name)) << name;
  EXPECT_EQ(fs::status(path_of("histrade")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// Tries the lock through a descriptor of its own. flock belongs to the open file and not to the
// process, so this conflicts with a lock held by the same program. Closing gives back a lock it
// obtained. A file that cannot be opened also counts as not free.
bool lock_free(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  const bool got = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return got;
}

TEST_F(account_files_check_test, the_account_lock_has_one_holder_is_kept_on_a_second_sign_in_and_is_never_deleted) {
  const std::string lock_path = data() + "lock_alice.db";
  begin_account_session("alice");
  ASSERT_EQ(account_state(nullptr), ACCOUNT_CLOSED);
  EXPECT_FALSE(lock_free(lock_path));

  // Another holder of the same file is refused while the session lasts.
  account_lock other;
  EXPECT_EQ(other.acquire(lock_path), account_lock::result::busy);

  // The same user again: the held lock is reused, not fought over.
  begin_account_session("alice");
  EXPECT_EQ(account_state(nullptr), ACCOUNT_CLOSED);
  EXPECT_FALSE(lock_free(lock_path));

  end_account_session();
  // The file has to outlive the session. If it were deleted, one program could hold the removed
  // file while another locked a new one of the same name, and both would think themselves alone.
  EXPECT_TRUE(fs::exists(lock_path));
  EXPECT_EQ(other.acquire(lock_path), account_lock::result::held);

  // Now this program is the other one: the account is refused, no file touched.
  other.release();
  // This deletes the lock file with the rest of the directory, so the other holder must release
  // before it and acquire after it; a lock on the deleted file would not stop the sign-in.
  write_account(sound_account());
  EXPECT_EQ(other.acquire(lock_path), account_lock::result::held);
  const snapshot before = files_now();
  begin_account_session("alice");
  std::string reason;
  EXPECT_EQ(account_state(&reason), ACCOUNT_LOCKED_ELSEWHERE);
  EXPECT_EQ(reason, "该账户已在另一个程序中打开");
  // Neither a reset nor a restore may get round the lock, or two programs would write the same
  // files.
  account_ops::reset_account();
  date_stamp day{};
  restore_account_day(&day);
  EXPECT_EQ(files_now(), before);
  other.release();
  end_account_session();

  // Without a data directory there is no lock to take.
  fs::remove_all(data());
  begin_account_session("alice");
  // Distinct from being locked elsewhere: the lock file cannot be created, so nobody is known to
  // hold the account.
  EXPECT_EQ(account_state(nullptr), ACCOUNT_LOCK_FAILED);
}

// The name becomes part of file names, so a path separator in it could lead out of the data
// directory. The cases also cover a backslash and a name of 50 characters.
TEST_F(account_files_check_test, a_name_outside_the_rule_binds_no_account) {
  for (const std::string& name :
       {std::string("../x"), std::string("a/b"), std::string(50, 'n'), std::string("back\\slash")}) {
    begin_account_session(name);
    EXPECT_EQ(account_state(nullptr), ACCOUNT_NAME_INVALID) << name;
    EXPECT_EQ(the_module().store.user(), "");
  }
  EXPECT_TRUE(files_now().empty());
}

}  // namespace
