// desk: the use cases every front end calls — sign-in state, replay
// control, the watched stock and the watch list, chart requests, the order
// ticket, cancel, orders, positions, today's trades, history, assets,
// settings, reset — and the event feed they subscribe to (desk_feed.h).
// It reaches the other modules only through their operation tables, found
// through the host on every use; the one data file it fetches itself is the
// tree's ST days (st_days.h), from the server the database's calendar
// names. Texts are GBK.
//
// Every use case answers its figures or the reason it refused (a GBK
// line); nothing is printed here. Use cases may be called from any thread;
// those that drive the replay call the clock, which broadcasts the day
// messages on the caller's thread, so no desk lock is held across them.
//
// Fills, forced sales and automatic pauses are found by looking (poll): once
// start_watching ran, the watcher thread looks at the clock every few
// milliseconds while it plays (every 50 ms while it stands) and for trades
// every 50 ms while the clock moves (every 200 ms otherwise), and a front
// end may look at once after a command, so that what the command caused is
// announced before its own answer. A trade is announced once. The use cases
// that change the account, the sign-in or the run mode announce that on
// the feed themselves.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "database/account_settings.h"
#include "database/cost_settings.h"
#include "support/trade_costs.h"
#include "database/book_block.h"
#include "database/quote_header.h"
#include "database/tick_record.h"
#include "database/chart_bar.h"
#include "database/chart_info.h"
#include "database/date_stamp.h"
#include "database/order_record.h"
#include "database/position_record.h"
#include "database/price3.h"
#include "database/trade_record.h"
#include "gui/desk/desk_feed.h"
#include "gui/desk/order_rules.h"
#include "gui/desk/review.h"
#include "gui/desk/stock_loads.h"
#include "module_api/module_api.h"
#include "schedule/replay_clock_state.h"

class database_interface;
class signin;
class schedule_interface;
class formula_interface;
struct stock_handle;
struct fund_point;

// A use case's answer: done, or the reason it was not (GBK).
struct desk_result {
  bool ok = false;
  std::string reason;
  static desk_result done() { return {true, {}}; }
  static desk_result refused(std::string why) { return {false, std::move(why)}; }
};

class desk {
 public:
  explicit desk(host_interface* host);
  ~desk();  // stops the watcher
  desk(const desk&) = delete;
  desk& operator=(const desk&) = delete;

  database_interface* database();
  signin* sign_in();
  schedule_interface* clock();
  formula_interface* formula();

  // --- events -----------------------------------------------------------
  desk_feed& feed() { return feed_; }
  // The module's message handling: day start and end, period end, session
  // notices become events.
  void on_message(int code);
  // Publishes a message box's line (front ends that show boxes call it).
  void announce_message_box(const std::string& line);
  // Publishes a change event without data (account, session, mode).
  void announce(desk_event_kind kind);
  // Looks for fills, forced sales and automatic pauses now.
  void poll();
  void start_watching();
  // Ends the watcher and every wait; later waits do not block.
  void stop();

  // --- sign-in ----------------------------------------------------------
  // The signed-in user's name; false when nobody is signed in.
  bool signed_in(std::string* name = nullptr);
  // Signs in; on success `name` is the user signed in, `pool_count` the
  // size of the stock pool and `account_refusal` the database's refusal of
  // the account (empty when it has none).
  desk_result login(const std::string& user, const std::string& password, std::string* name, int* pool_count,
                    std::string* account_refusal);
  desk_result logout();
  struct pool_entry {
    std::string code;
    std::string name;
  };
  // The stock pool (refreshes the names); -1 when nobody is signed in.
  int stock_pool(std::vector<pool_entry>* out);
  // "600000 浦发银行", or the code alone when the pool has no name for it.
  std::string stock_label(const std::string& code);
  std::string stock_name(const std::string& code);
  // The account's state (database/account_state.h) and its reason; the
  // state is ACCOUNT_NO_USER when the database is not there.
  int account_state(std::string* reason);
  // Blocks until the server rejects the session (true) or `limit` passes
  // or stop() (false).
  bool wait_for_session_rejection(std::chrono::milliseconds limit);

  // What a use case needs of the account: a signed-in user whose account
  // is usable (files there, not held elsewhere, not damaged), an opened one
  // (its settings restored), or one a reset may start afresh (also a
  // damaged one). The refusal's reason, empty when the need is met.
  enum class account_need { usable, open, resettable };
  std::string account_refusal(account_need need);
  static constexpr const char* not_open_text = "尚未打开账户: 进入交易模式 (trade) 时恢复账户";

  // --- replay -----------------------------------------------------------
  // Empty when the database and the clock are there.
  std::string modules_refusal();
  // Also refuses while no run mode is chosen.
  std::string mode_refusal();
  date_stamp replay_moment();
  int run_mode();
  bool clock_state(replay_clock_state* out);
  // Years, months or days of the calendar (database slot 29's key).
  std::vector<int> calendar_values(int key);
  desk_result enter_free_replay(const date_stamp& day);
  // `already` tells whether the account was in trading mode before.
  desk_result enter_trading(bool* already);
  int remaining_days();
  // The date key of calendar index `index` (account_settings' days); 0
  // outside the calendar.
  std::uint32_t calendar_day(int index);
  // Plays, until a time of day when `target` is given (trading seconds).
  desk_result play(std::optional<int> target);
  void pause();
  bool set_speed(int speed);
  desk_result seek(int target);
  desk_result next_trade(const std::string& typed_code, std::string* code);
  // Blocks until the clock is paused; false when stop() came first.
  bool wait_until_paused();

  // --- stocks and charts ------------------------------------------------
  // The handle of a code typed by the person, its stock loaded for the
  // current replay day; null (with the reason) when it has no data today.
  // `code` receives the six-digit text. The stock is found out and loaded
  // on the desk's loading workers (stock_loads.h), never on the caller's
  // thread: the caller waits for that at most download_notice_ms (not at
  // all inside a no_wait_scope); a stock still coming then is refused with
  // "正在下载 <stock> 的数据 …" and noted in the caller's action_scope.
  stock_handle* open_stock(const std::string& typed, std::string* code, std::string* reason);
  // What the loading workers found of a six-digit code on the replay day,
  // after the same wait; done false: still coming (noted as above).
  stock_day stock_on_day(const std::string& code);
  // Whether the stock's data files could not be had on the replay day (as
  // stock_on_day found; false while still coming).
  bool data_files_refused(const std::string& code);
  static constexpr int download_notice_ms = 1000;
  static constexpr const char* downloading_text = "正在下载 ";
  // A front end's command as one action: the stocks its use cases found
  // still coming, so that the front end answers again once they are in.
  // One per thread at a time.
  class action_scope {
   public:
    action_scope();
    ~action_scope();
    action_scope(const action_scope&) = delete;
    action_scope& operator=(const action_scope&) = delete;
    const std::vector<std::string>& coming() const { return coming_; }
    void note(const std::string& code);

   private:
    action_scope* outer_;
    std::vector<std::string> coming_;
  };
  // While one lives on a thread, the use cases called there never wait for
  // a stock's data (an event stream's writer).
  class no_wait_scope {
   public:
    no_wait_scope();
    ~no_wait_scope();
    no_wait_scope(const no_wait_scope&) = delete;
    no_wait_scope& operator=(const no_wait_scope&) = delete;

   private:
    bool outer_;
  };
  // Waits until the stock's data on the current replay day is found or
  // `until` passes; true when found.
  bool wait_for_stock(const std::string& code, std::chrono::steady_clock::time_point until);
  // The downloads of the database now, as lines "name received/expected"
  // (GBK), and the stocks being loaded.
  std::vector<std::string> download_lines();
  std::vector<std::string> stocks_coming() { return loads_.coming(); }
  // The signed-in user's watch list, one for every front end, kept beside
  // the account (gui/desk/watch_file.h). Which stock a front end shows is
  // that front end's own (the console's, each page's). watch() takes a
  // six-digit code (parse_code's form) and adds it at the end; both refuse
  // when nobody is signed in, unwatch() a code not listed, and both a list
  // that cannot be kept. A change is announced (watch_list).
  desk_result watch(const std::string& code);
  desk_result unwatch(const std::string& code);
  struct watch_view {
    std::vector<std::string> codes;  // in the order watched; empty when nobody is signed in
    std::string damage;              // GBK: why a damaged file was read as empty; "" none
  };
  watch_view watch_list();

  // Whether the code (six digits) is an index's (the sign-in's market 3):
  // no band, no book, not to be traded.
  bool is_index(const std::string& code);
  // The quote of a loaded stock: the book, the day's figures and its band
  // (none for an index).
  struct quote_view {
    bool traded = false;  // false: no trade yet and no earlier day's quote
    bool index = false;   // an index: its book is no book and it has no band
    bool synthesized = false;  // the day's trades were made from minute bars (database slot 44)
    book_block book{};
    quote_header header{};
    price_band band{};
  };
  quote_view quote(stock_handle* stock, const std::string& code);
  // Whether the replay day's trades of `code` were made from minute bars;
  // false without asking a database that lacks slot 44.
  bool day_synthesized(const std::string& code);
  // The quotes of the watch list's stocks at the replay moment: `quoted`
  // false (with the reason) for a stock without data today, and for every
  // one while no run mode is chosen (reason empty).
  struct watch_row {
    std::string code;
    bool quoted = false;
    quote_view quote;
    std::string reason;  // GBK
  };
  std::vector<watch_row> watch_rows(const std::vector<std::string>& codes);
  // The stock's trades up to the replay moment, the last `count` of them
  // (all when `count` is 0); `total` receives how many there are.
  std::vector<tick_record> ticks(stock_handle* stock, int count, int* total = nullptr);

  struct chart_series {
    std::vector<chart_bar> bars;
    chart_info info{};
    date_stamp moment{};  // the replay moment the bars end at
    // bars[shown_from..] are the window asked for (info.count of them); the
    // bars before it are the warm-up of indicators and averages.
    std::size_t shown_from = 0;
  };
  // The bars of a period over the replay day and `days` earlier days, up to
  // the replay moment, with at least 250 bars of warm-up before them where
  // the stock has them, prices adjusted for corporate actions when
  // `adjusted`; false (with the reason) when there are none. The
  // database's adjustment switch is set for this request and the bars read
  // under the desk's chart lock, which every request of every front end
  // takes: each front end draws with its own setting.
  bool chart(stock_handle* stock, const std::string& code, int period, int days, bool adjusted, chart_series* out,
             std::string* reason);
  // What the adjustment did to the daily bars of the replay day and `days`
  // earlier days: per date key (rising), the adjusted close over the
  // unadjusted one, for the days where the two differ; empty when no action
  // moved a price. A front end places a price paid on such a day onto an
  // adjusted chart with it. Reads under the chart lock and leaves the
  // adjustment switch as it found it.
  std::vector<std::pair<std::uint32_t, double>> price_factors(stock_handle* stock, int days);

  // An indicator over a chart's bars (warm-up included). `name` is one of
  // indicator_names; `params` are its parameters in the order
  // indicator_defaults answers them, the defaults (formula's
  // indicator_parameters.h) standing in for those not given.
  struct indicator_lines {
    std::vector<double> params;  // the parameters used
    std::vector<std::pair<std::string, std::vector<double>>> lines;  // title, one value per bar (NaN: none)
  };
  static const std::vector<std::string>& indicator_names();
  static std::vector<double> indicator_defaults(const std::string& name);
  bool indicator(const chart_series& series, const std::string& name, const std::vector<double>& params,
                 indicator_lines* out, std::string* reason);

  // --- the account ------------------------------------------------------
  // The order ticket of a code at a price (the last price when `price` is
  // zero): the day's band, the largest buyable volume (the reservation
  // function's, under the lot rule), the holding, the sellable volume and
  // what "sell all" sells.
  struct ticket_view {
    std::string code;
    price3 price{};
    price_band band{};
    std::int64_t buyable = 0;
    std::int64_t held = 0;
    std::int64_t sellable = 0;
    std::int64_t sell_all = 0;
  };
  bool ticket(const std::string& typed_code, price3 price, ticket_view* out, std::string* reason);
  // The day's price band of a loaded stock; `code` is its six-digit text.
  price_band band_today(stock_handle* stock, const std::string& code);
  // Places an order at the current replay moment, once the exchange's rules
  // and the account (settings, positions, the reservation function) allow
  // it; a refusal says why. the placed record (with
  // its moment) in `placed`. `code` is six digits (parse_code's form).
  desk_result place_order(const std::string& code, int side, price3 limit, int volume, order_record* placed);
  // The text of an order: "买入 600000 浦发银行 100 股 @ 10.05".
  std::string order_text(const order_record& o);
  // The day's orders as the desk knows them: those it placed on the replay
  // day, in placement order, each pending (未成交), filled (已成交, with its
  // trade's price and moment) or cancelled (已撤单). The desk keeps what it
  // placed and cancelled, so that every page and the console see one list;
  // a desk that starts anew (the program restarted, another user, another
  // day) rebuilds it from today's trades and the pending orders, without
  // the orders cancelled before. Numbers are 1-based places in the list.
  enum class order_status { pending, filled, cancelled };
  struct day_order {
    int number = 0;
    order_record order{};         // as placed; placed_at is zero for a fill known from its trade only
    order_status status = order_status::pending;
    price3 fill_price{};          // when filled
    date_stamp filled_at{};
  };
  std::vector<day_order> day_orders();
  static std::string status_text(order_status s);
  // Cancels the numbered order of the day's list, when it is pending. With
  // a database that cancels one order (cancel_pending_order) only that one
  // goes; with one that cancels by placement second (submit_order) every
  // order placed in the same replay second goes: when that is more than the
  // one named, `confirm` is shown the lines that say which and answers
  // whether to go on. `taken` receives the orders cancelled.
  using confirmer = std::function<bool(const std::vector<std::string>& lines)>;
  desk_result cancel_order(int number, const confirmer& confirm, std::vector<order_record>* taken);
  // Cancels every pending order once `confirm` agrees, as one change of the
  // account where the database offers it. `taken` receives them.
  desk_result cancel_all(const confirmer& confirm, std::vector<order_record>* taken);
  // Whether the database's table has `slot` (it answers how many slots it
  // has to MSG_DATABASE_SLOT_COUNT; one built to the letter answers 0).
  // Asked before every call of an appended slot (36 on).
  bool database_has(int slot);
  desk_result set_cost(const std::string& key, int value);
  std::vector<order_record> pending_orders();
  // A position with what it cost: `cost_with_fees` is the amounts of the
  // code's buys less those of its sells (fees included) over the history
  // since the trading period began, in cents (no position outlives a
  // period); `break_even` the lowest price in cents at which selling all of
  // it at the account's rates brings that back (support/trade_costs.h), 0
  // when any price does, -1 when none does.
  struct position_view {
    position_record record{};
    price3 now{};
    std::int64_t cost_with_fees = 0;
    std::int64_t break_even = -1;
  };
  std::vector<position_view> positions();
  // Trades whose replay date (filled_at) lies in [from, to] (date keys),
  // in the order they were made; the computer's date of recording
  // (trade_date) plays no part.
  std::vector<trade_record> history(std::uint32_t from, std::uint32_t to);
  // Trades of the current replay day in the current trading period.
  std::vector<trade_record> todays_trades();
  // The history records [from, to) by their place in the history (the
  // period marks count them so).
  std::vector<trade_record> period_trades(std::uint32_t from, std::uint32_t to);
  // The history since the current trading period began.
  std::vector<trade_record> current_period_trades();
  bool settings(account_settings* out);
  std::int64_t total_assets();
  std::vector<fund_point> fund_curve();
  // Changes one setting by its console key (commission stamp_tax sell_only
  // t1 period_days); `notice` receives a line to show even when it works.
  desk_result set_setting(const std::string& key, int value, std::string* notice);
  // The broker's costs, when the database has them (slots 41 and 42);
  // false with a database without them or no account open.
  bool cost_settings_of(cost_settings* out);
  // Whether `key` names a broker cost for set_setting: min_commission
  // (cents), transfer_fee (1/10,000,000), fees_by_date (0/1), and broker
  // (the value unused: a common broker's costs, cost_settings.h).
  static bool is_cost_key(const std::string& key);
  // The rates a trade on the account's current day is charged at: the
  // settings' with the broker's costs when the database has them (by the
  // day's table under fees_by_date), as the account charges them.
  trade_rates rates_now(const account_settings& s);
  // The transfer fee of each history record by its place (the fees file
  // of the signed-in user; empty when there is none).
  std::vector<std::int32_t> trade_fees();
  // The reset's question: what goes and that the settings return to their
  // defaults (account_settings.h).
  static std::string reset_question();
  // Resets the account when `confirm` agrees to the lines it is shown.
  desk_result reset(const confirmer& confirm);

  // --- the review ---------------------------------------------------------
  // How the trader did: over the current (or last ended) trading period, or
  // with `whole` over every dated point of the fund curve (gui/desk/review.h
  // for the figures). Needs the fund curve's dates (fund_dates.h); false
  // (with the reason) before a day has closed.
  struct review_view {
    std::uint32_t first_day = 0, last_day = 0;  // date keys
    review_result figures;
    // What the figures were worked from: the assets before the stretch
    // (dated the day before its first, 0 unknown), its closed days' assets
    // and its trades in the order they were made.
    std::int64_t start_assets = 0;
    std::uint32_t start_day = 0;
    std::vector<review_point> points;
    std::vector<trade_record> trades;
  };
  bool review(bool whole, review_view* out, std::string* reason);
  // The review of the trading period that ended last, with its lines, as
  // the period's end made it; false when no period has ended since the
  // program started.
  bool ended_period_review(review_view* out, std::vector<std::string>* lines);
  // The same while the replay still waits for it: trading, paused at the
  // open of a trading period's first day (a page loaded meanwhile shows it).
  bool waiting_period_review(review_view* out, std::vector<std::string>* lines);
  // The review as lines to show (GBK).
  std::vector<std::string> review_lines(const review_view& v, bool whole);
  // The fund curve's points with their replay dates (0 where a point has
  // no date).
  struct dated_point {
    std::uint32_t date_key = 0;
    std::int64_t assets = 0;
  };
  std::vector<dated_point> dated_fund_curve();

 private:
  std::string order_refusal(const std::string& code, int side, price3 limit, int volume);
  void watch_loop();
  // The user whose account files the desk writes beside; "" when nobody
  // is signed in.
  std::string account_user();
  // Dates the points of the fund curve that have none yet: the day just
  // closed (at a day's end) or the account's last closed day (when it is
  // restored).
  void announce_trades();
  bool announce_pause();
  void announce_day_end_pause();
  bool look_at_clock();

  host_interface* host_;
  desk_feed feed_;

  std::mutex names_lock_;  // guards names_, told_coming_
  std::map<std::string, std::string> names_;  // code -> GBK name, from the stock pool
  std::set<std::string> told_coming_;  // stocks whose data a command was told is coming
  std::mutex watch_lock_;  // held across a watch list's read and replacement

  std::mutex wait_lock_;  // guards stopped_ and rejections_
  std::condition_variable wait_changed_;
  bool stopped_ = false;
  std::uint32_t rejections_ = 0;  // MSG_SESSION_INVALID seen

  std::atomic<std::uint32_t> started_day_{0};  // date key of the last MSG_DAY_START
  std::atomic<int> remaining_at_start_{-1};    // period days left at that day start (trading), -1 none
  std::mutex ended_review_lock_;               // guards the two below
  bool has_ended_review_ = false;              // a period ended since the start
  review_view ended_review_;                   // its review and lines
  std::vector<std::string> ended_review_lines_;
  std::mutex calendar_lock_;                   // guards calendar_days_
  std::vector<std::uint32_t> calendar_days_;   // date keys by calendar index, read once

  // What poll compares with; guarded by poll_lock_, which poll holds while
  // it asks the modules (never across a replay step).
  std::mutex poll_lock_;
  std::string poll_user_;               // whose trades were counted
  bool counted_ = false;                // seen_trades_ holds a count
  std::size_t seen_trades_ = 0;
  std::vector<order_record> known_orders_;  // the pending orders at the last look, and those placed since
  std::vector<order_record> looked_orders_; // the pending orders as the last look found them
  bool was_playing_ = false;
  std::int32_t play_target_ = -1;
  bool day_end_pause_told_ = false;  // the pause of a play to 15:00 was told at the day's end
  std::uint32_t days_at_play_ = 0;
  replay_clock_state last_state_{};  // the clock as last told

  // The day's orders (day_orders): guarded by day_orders_lock_, which is
  // held alone (no other desk lock is taken under it, and it is not taken
  // under one) and never across a replay step.
  std::mutex day_orders_lock_;
  std::string day_orders_user_;     // whose, "" none yet
  std::uint32_t day_orders_day_ = 0;  // the replay day (date key) they belong to
  std::vector<day_order> day_orders_;
  // Brings day_orders_ up to the account's pending orders and today's
  // trades (rebuilt when the user or the day changed). Caller holds
  // day_orders_lock_.
  void follow_day_orders();
  // Notes a placed order in the day's list.
  void note_placed(const order_record& o);
  // Notes cancelled orders in the day's list.
  void note_cancelled(const std::vector<order_record>& orders);
  // The database's slot 36 where it has it; otherwise ACCOUNT_OPEN for a
  // signed-in user (such a database refuses no account), else
  // ACCOUNT_NO_USER. `reason` as slot 36 fills it ("" without it).
  int account_state_of(database_interface* db, char* reason, int size);

  std::mutex chart_lock_;  // held by every chart request (the adjustment switch may be lent for one)

  std::thread watcher_;

  // Last: its workers call the desk, so they go first.
  stock_loads loads_;
  void find_stock_day(stock_day* found);
  void announce_loaded(const stock_day& found);
  // While stocks are coming: a downloads event with the files on their way.
  void tell_download_progress();
};
