// console_session: the console front end over the desk (gui/desk/desk.h):
// one command a line, executed on the input thread, its answer or its
// refusal printed. `help` lists the commands. The texts are GBK;
// console_output shows them.
//
// Events of the desk's feed (fills, automatic pauses, day start and end,
// period end, session notices, message boxes) are printed as they are
// published, from whatever thread publishes them. After each command the
// session has the desk look for fills and pauses at once, so that what the
// command caused is told before the next command's answer.
//
// Commands that drive the replay go through the replay clock and may take a
// while (a seek replays the stretch it skips); `wait` blocks until the clock
// pauses or the session is rejected, and ends early when stopped.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/console/console_output.h"
#include "gui/desk/desk.h"
#include "module_api/module_api.h"

class console_session {
 public:
  // Reads the next input line for a confirmation; false at the end.
  using line_reader = std::function<bool(std::string*)>;

  // Over a desk that outlives the session.
  console_session(desk* shared, console_output* out, line_reader read_line);
  // Over a desk of its own (for tests of the console alone).
  console_session(host_interface* host, console_output* out, line_reader read_line);
  ~console_session();

  enum class outcome { keep_going, quit };
  // Runs one command line (GBK). Empty lines and lines starting with '#'
  // do nothing.
  outcome execute(const std::string& line);
  // Prints the greeting and the hint to `help`.
  void greet();

  // Hands a module message to a desk of its own (a shared desk gets them
  // from its owner).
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
  void watch(const words& w);
  void quote(const words& w);
  void ticks(const words& w);
  void bars(const words& w);
  void chart(const words& w);
  void indicators(const words& w);
  void adjustment(const words& w);
  void order(const words& w, int side);
  void order_ticket(const words& w);
  void cancel(const words& w);
  void pending_orders();
  void positions();
  void history(const words& w);
  void todays_trades();
  void assets();
  void fund_curve();
  void review(const words& w);
  void settings(const words& w);
  void set_setting(const words& w);
  void reset();

  void subscribe();
  // Prints `reason` and answers false when it is not empty.
  bool refused(const std::string& reason);
  // Shows `lines` and reads the answer: true for "yes". A line that is
  // neither "yes" nor "no" answers no and is kept in after_question_, which
  // execute runs as the next command.
  bool confirm(const std::vector<std::string>& lines);
  void print_state_line();
  // The trades, each with the computer's date of its recording when
  // `computer_date` (the history's own detail; the day's trades leave it).
  // `fees`, when given and not empty, holds each listed trade's transfer fee.
  void print_trades(const std::vector<trade_record>& list, const std::string& none, bool computer_date,
                    const std::vector<std::int32_t>* fees = nullptr);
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
  bool request_bars(const words& w, const char* usage, bool needs_formula, bar_request* r, std::string* code,
                    desk::chart_series* series);

  std::unique_ptr<desk> own_desk_;
  desk* desk_;
  console_output* out_;
  line_reader read_line_;
  int subscription_ = 0;
  // This console's price adjustment of its charts (each page has its own).
  bool adjusted_ = true;
  std::string after_question_;  // a command typed in answer to a question (confirm)
};
