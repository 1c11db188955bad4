// console_session: the console's commands, one line each, executed on the
// input thread against the other modules (found through the host on every
// use). `help` lists them. The texts are GBK; console_output shows them.
//
// Commands that drive the replay go through the replay clock (schedule)
// and may take a while (a seek replays the stretch it skips); `wait` blocks
// until the clock pauses or the session is rejected, and ends early when
// the session is stopped.
//
// on_message is the module's message handling and is called on whatever
// thread broadcast (the clock's for the day messages): it only prints and
// reads, never drives the replay.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "database/chart_bar.h"
#include "database/chart_info.h"
#include "database/date_stamp.h"
#include "gui/console_output.h"
#include "module_api/module_api.h"

class database_interface;
class signin;
class schedule_interface;
class formula_interface;
struct stock_handle;

class console_session {
 public:
  // Reads the next input line for a confirmation; false at the end.
  using line_reader = std::function<bool(std::string*)>;

  console_session(host_interface* host, console_output* out, line_reader read_line);

  enum class outcome { keep_going, quit };
  // Runs one command line (GBK). Empty lines and lines starting with '#'
  // do nothing.
  outcome execute(const std::string& line);
  // Prints the greeting and the hint to `help`.
  void greet();

  void on_message(int code);
  // Ends every wait at once; later waits do not block.
  void stop();

  // The text of `line` as it is echoed for a transcript: a password is
  // shown as "***".
  static std::string echo_text(const std::string& line);
  // Whether `line` is "quit" or "exit" (what execute answers with quit).
  static bool is_quit(const std::string& line);

 private:
  using words = std::vector<std::string>;

  database_interface* database();
  signin* sign_in();
  schedule_interface* clock();
  formula_interface* formula();

  // Every command prints its result or the reason it refused.
  void help();
  void login(const words& w);
  void logout();
  void pool();
  void calendar_days(const words& w);
  void free_replay(const words& w);
  void trading_mode();
  void play(const words& w);
  void pause();
  void speed(const words& w);
  void seek(const words& w);
  void next_trade(const words& w);
  void clock_state();
  void wait(const words& w);
  void quote(const words& w);
  void ticks(const words& w);
  void bars(const words& w);
  void chart(const words& w);
  void indicators(const words& w);
  void order(const words& w, int side);
  void cancel(const words& w);
  void pending_orders();
  void positions();
  void history(const words& w);
  void assets();
  void fund_curve();
  void settings(const words& w);
  void set_setting(const words& w);
  void reset();

  // Shared steps.
  bool need_database();
  bool need_mode();
  // What an account command needs of the account: a signed-in user whose
  // account is usable (files there, not held elsewhere, not damaged), an
  // opened one (its settings restored), or one a reset may start afresh
  // (also a damaged one). False with the reason printed.
  enum class account_need { usable, open, resettable };
  bool need_account(account_need need);
  // What the settings commands say before the account is restored.
  static constexpr const char* not_open_text = "尚未打开账户: 进入交易模式 (trade) 时恢复账户";
  // The account's refusal after a sign-in, printed when there is one.
  void print_account_refusal();
  // The handle of a code typed by the person, its stock loaded for the
  // current replay day; null (with the reason printed) when it has no data
  // today. `code` receives the six-digit text.
  stock_handle* loaded_stock(const std::string& typed, std::string* code);
  // For a day is_day_unavailable reports: whether the stock's data files
  // could not be had, which loading the stock tells (a stock not listed yet
  // loads without fetching). Otherwise it is not listed or suspended.
  bool data_files_refused(const std::string& code);
  std::string stock_label(const std::string& code);
  date_stamp replay_moment();
  void print_state_line();
  struct bar_request {
    std::string code;
    int period = 0;
    int days = 0;
    int rows = 20;
  };
  bool parse_bar_request(const words& w, bar_request* out);
  // What bars, chart and ind share: the request parsed from `w` (`usage`
  // printed when it does not parse), the run mode checked, the formula
  // module checked when `needs_formula`, the stock loaded and its bars up to
  // the replay moment fetched. False (with the reason printed) at the first
  // step that fails.
  struct bar_series {
    std::vector<chart_bar> bars;
    chart_info info{};
  };
  bool request_bars(const words& w, const char* usage, bool needs_formula, bar_request* r, std::string* code,
                    date_stamp* moment, bar_series* series);

  host_interface* host_;
  console_output* out_;
  line_reader read_line_;
  std::map<std::string, std::string> names_;  // code -> GBK name, from the stock pool

  std::mutex wait_lock_;  // guards stopped_ and rejections_
  std::condition_variable wait_changed_;
  bool stopped_ = false;
  std::uint32_t rejections_ = 0;  // MSG_SESSION_INVALID seen
  std::atomic<std::uint32_t> started_day_{0};  // date key of the last MSG_DAY_START
};
