// gui module: the desk (gui/desk/desk.h) and its console front end. From MSG_START it shows the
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
// reads as a transcript, its control bytes escaped.
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

#include "gui/console/console_output.h"
#include "gui/console/console_presenter.h"
#include "gui/console/console_session.h"
#include "gui/console/line_input.h"
#include "gui/desk/desk.h"
#include "module_api/module_api.h"
#include "platform/text_encoding.h"
#include "schedule/schedule_interface.h"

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
        echo_(isatty(STDIN_FILENO) != 1) {}

  ~gui_instance() override { shut_down(); }

  int on_message(int code, int) override {
    try {
      if (code == MSG_START && !reader_.joinable() && !stopping_) {
        presenter_.announce_through(&desk_);
        presenter_.install();
        desk_.start_watching();
        reader_ = std::thread([this] { read_commands(); });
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
    input_.stop();
    desk_.stop();
    presenter_.close();
    if (reader_.joinable() && reader_.get_id() != std::this_thread::get_id()) reader_.join();
    presenter_.uninstall();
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
    while (read_line(&line)) {
      if (presenter_.offer(line)) continue;  // it answered a message box
      if (session_.execute(line) == console_session::outcome::quit) break;
    }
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
  std::atomic<bool> stopping_{false};
  std::thread reader_;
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
