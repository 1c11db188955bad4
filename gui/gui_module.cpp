// gui module: the desk (gui/desk/desk.h) with its console front end, and
// beside it the browser desk (gui/http_server/desk_web.h) on 127.0.0.1. From MSG_START it shows the
// system's message boxes in the console, reads command lines from standard
// input on its own thread (console_session.h) and writes UTF-8 to standard
// output. It sends MSG_DAY_CHECK_ON once it reads commands.
//
// The program ends here: at "quit" or at the end of the input the input
// thread halts the replay clock (so that nothing drives the other modules
// while the host stops them) and calls resume_main_thread. MSG_STOP, or at
// the latest the destructor, stops the input thread (a poll sees the
// request within 100 ms), joins it and takes the presenter back.
//
// Input lines are UTF-8 and become GBK before anything else sees them.
// When the input is a terminal, a prompt "> " precedes each line read. When
// it is not (a script), every line is echoed after "> " so that the output
// reads as a transcript, its control bytes escaped, and the commands run one
// after the other on the input thread: a transcript is complete.
//
// At a terminal the commands run on a command thread of their own, in the
// order typed, while the input thread goes on reading: "quit" (or the end
// of the input) is answered at once even while a command waits for a
// download; the command thread is joined at MSG_STOP (a download ends by
// the fetcher's deadline).
//
// A command that finds a stock's data still coming (the desk says "正在下载
// …" at once) does not hold up the commands after it: once that data is
// in, a follow-up thread runs the same line again and its answer follows;
// after http_timeout seconds in all the follow-up says that the download
// goes on and gives up. Commands and follow-ups run one at a time
// (session_lock_).
//
// A termination signal the host caught (platform/termination_signals.h:
// Ctrl-C, SIGTERM, SIGHUP) ends the program the same way: the signal
// thread says so, halts the replay clock (which also wakes a command
// waiting for a pause) and stops the input, and the input thread then
// takes the path of "quit".
#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "gui/console/console_output.h"
#include "gui/console/console_presenter.h"
#include "gui/console/console_session.h"
#include "gui/console/line_input.h"
#include "gui/desk/desk.h"
#include "gui/http_server/desk_web.h"
#include "module_api/module_api.h"
#include "platform/termination_signals.h"
#include "platform/text_encoding.h"
#include "schedule/schedule_interface.h"
#include "support/download_workers.h"
#include "support/http_timeout.h"

namespace {

class gui_instance final : public super_interface {
 public:
  explicit gui_instance(host_interface* host)
      : host_(host),
        out_(STDOUT_FILENO),
        input_(STDIN_FILENO),
        desk_(host),
        presenter_(&out_),
        session_(&desk_, &out_, [this](std::string* line) { return read_line(line); }),
        echo_(isatty(STDIN_FILENO) != 1),
        commands_apart_(!echo_),
        web_(host, desk_, [this](const std::string& utf8_line) { out_.line(platform::utf8_to_gbk(utf8_line)); },
             [this](const std::string& answer) { return presenter_.offer(answer); }) {}

  ~gui_instance() override { shut_down(); }

  int on_message(int code, int) override {
    try {
      if (code == MSG_START && !reader_.joinable() && !stopping_) {
        presenter_.announce_through(&desk_);
        presenter_.install();
        desk_.start_watching();
        web_.start();
        reader_ = std::thread([this] { read_commands(); });
        signals_ = std::thread([this] { watch_signals(); });
      }
      if (code == MSG_STOP) shut_down();
      desk_.on_message(code);
    } catch (...) {
    }
    return 0;
  }

 private:
  void shut_down() {
    stopping_ = true;
    web_.stop();  // no page drives the modules while they stop
    input_.stop();
    desk_.stop();
    stop_download_workers();  // the desk's own file downloads (the tree's ST days) end now
    presenter_.close();
    end_commands();
    if (reader_.joinable() && reader_.get_id() != std::this_thread::get_id()) reader_.join();
    if (signals_.joinable() && signals_.get_id() != std::this_thread::get_id()) signals_.join();
    if (commander_.joinable() && commander_.get_id() != std::this_thread::get_id()) commander_.join();
    join_follow_ups();
    presenter_.uninstall();
  }

  // ---- termination signals ----

  void watch_signals() {
    int signal_number = 0;
    while (!stopping_ && signal_number == 0) signal_number = platform::wait_termination_signal(signal_poll_ms);
    if (stopping_) return;
    out_.line(std::string("收到 ") + platform::termination_signal_name(signal_number) + ", 保存进度后退出");
    // The input thread ends as at "quit": it halts the clock again (a
    // repeat does nothing) and wakes the host.
    if (auto* clock = static_cast<schedule_interface*>(host_->get_module(MODULE_SCHEDULE))) clock->halt();
    input_.stop();
  }

  // ---- the command thread (terminal input only) ----

  void end_commands() {
    {
      std::lock_guard<std::mutex> hold(commands_lock_);
      commands_done_ = true;
      commands_.clear();
    }
    commands_changed_.notify_all();
  }

  void queue_command(std::string line) {
    {
      std::lock_guard<std::mutex> hold(commands_lock_);
      commands_.push_back(std::move(line));
    }
    commands_changed_.notify_all();
  }

  void run_commands() {
    for (;;) {
      std::string line;
      {
        std::unique_lock<std::mutex> hold(commands_lock_);
        commands_changed_.wait(hold, [&] { return commands_done_ || !commands_.empty(); });
        if (commands_done_) return;
        line = std::move(commands_.front());
        commands_.pop_front();
      }
      try {
        execute(line, {});
      } catch (...) {
      }
    }
  }

  // ---- commands and their follow-ups ----

  using steady = std::chrono::steady_clock;

  // Runs one command line; when it found stocks still coming, a follow-up
  // runs it again once they are in, by `until` (none: http_timeout seconds
  // from now).
  console_session::outcome execute(const std::string& line, std::optional<steady::time_point> until) {
    desk::action_scope action;
    console_session::outcome result = console_session::outcome::keep_going;
    {
      std::lock_guard<std::mutex> hold(session_lock_);
      result = session_.execute(line);
    }
    if (!action.coming().empty() && !stopping_)
      follow_up(line, action.coming(), until ? *until : steady::now() + std::chrono::seconds(http_timeout_seconds()));
    return result;
  }

  void follow_up(const std::string& line, std::vector<std::string> codes, steady::time_point until) {
    std::lock_guard<std::mutex> hold(follow_ups_lock_);
    if (follow_ups_stopped_) return;
    follow_ups_.emplace_back([this, line, codes = std::move(codes), until] {
      for (const std::string& code : codes) {
        if (desk_.wait_for_stock(code, until)) continue;
        // Woken before its time: the desk stops.
        if (stopping_ || follow_ups_stopped_ || steady::now() < until) return;
        out_.line(desk_.stock_label(code) + " 的数据下载已超过 " + std::to_string(http_timeout_seconds()) +
                  " 秒, 下载继续; 请稍后再试: " + console_session::echo_text(line));
        return;
      }
      if (stopping_ || follow_ups_stopped_) return;
      try {
        execute(line, until);
      } catch (...) {
      }
    });
  }

  void join_follow_ups() {
    std::vector<std::thread> threads;
    {
      std::lock_guard<std::mutex> hold(follow_ups_lock_);
      follow_ups_stopped_ = true;
      threads.swap(follow_ups_);
    }
    for (std::thread& t : threads)
      if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
  }

  // One line of input as GBK, echoed for a transcript.
  bool read_line(std::string* line) {
    std::string utf8;
    if (!echo_) out_.text("> ");  // a person at a terminal: a prompt
    if (!input_.next_line(&utf8)) return false;
    *line = platform::utf8_to_gbk(utf8);
    if (echo_) out_.line("> " + console_session::echo_text(*line));
    return true;
  }

  void read_commands() {
    presenter_.attach_input(&input_);
    session_.greet();
    host_->broadcast(MSG_DAY_CHECK_ON, 0);
    std::string line;
    if (commands_apart_) commander_ = std::thread([this] { run_commands(); });
    while (read_line(&line)) {
      if (presenter_.offer(line)) continue;  // it answered a message box
      if (commands_apart_) {
        if (console_session::is_quit(line)) break;
        queue_command(line);
        continue;
      }
      if (execute(line, {}) == console_session::outcome::quit) break;
    }
    end_commands();  // a command still running finishes; none starts
    presenter_.close();
    if (stopping_) return;  // the host is stopping us: it needs no wake-up
    if (auto* clock = static_cast<schedule_interface*>(host_->get_module(MODULE_SCHEDULE))) clock->halt();
    desk_.stop();  // its watcher asks the database no more once the host stops the modules
    out_.line("再见");
    host_->resume_main_thread();
  }

  host_interface* host_;
  console_output out_;
  line_input input_;
  desk desk_;  // before the presenter and the session, which use it
  console_presenter presenter_;
  console_session session_;
  const bool echo_;
  const bool commands_apart_;  // commands on their own thread (terminal input)
  desk_web web_;
  std::atomic<bool> stopping_{false};
  std::thread reader_;
  static constexpr int signal_poll_ms = 100;  // how soon the signal thread sees a shut-down
  std::thread signals_;

  std::mutex commands_lock_;  // guards commands_ and commands_done_
  std::condition_variable commands_changed_;
  std::deque<std::string> commands_;
  bool commands_done_ = false;
  std::thread commander_;

  std::mutex session_lock_;  // held while a command line runs
  std::mutex follow_ups_lock_;  // guards follow_ups_ and follow_ups_stopped_
  std::vector<std::thread> follow_ups_;
  std::atomic<bool> follow_ups_stopped_{false};
};

}  // namespace

TARSEL_MODULE_EXPORT super_interface* open_instance(host_interface* host) {
  try {
    return host ? new gui_instance(host) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

TARSEL_MODULE_EXPORT void close_instance(super_interface* instance) { delete instance; }
