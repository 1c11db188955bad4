// gui module: a minimal console face. It reads standard input from
// MSG_START on and ends the program (resume_main_thread) when the input
// closes or a line "quit" arrives.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>

#include "module_api/module_api.h"

namespace {

class gui_instance final : public super_interface {
 public:
  explicit gui_instance(host_interface* host) : host_(host) {}
  ~gui_instance() override { stop_reader(); }

  int on_message(int code, int) override {
    if (code == MSG_START && !reader_.joinable()) reader_ = std::thread([this] { read_input(); });
    if (code == MSG_STOP) stop_reader();
    return 0;
  }

 private:
  void stop_reader() {
    stop_ = true;
    if (reader_.joinable() && reader_.get_id() != std::this_thread::get_id()) reader_.join();
  }

  // Polls so that a stop request is seen within 100 ms even while the
  // person types nothing.
  void read_input() {
    std::string line;
    while (!stop_) {
      pollfd pfd{STDIN_FILENO, POLLIN, 0};
      int ready = poll(&pfd, 1, 100);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) continue;
      char c;
      ssize_t n = ready < 0 ? 0 : read(STDIN_FILENO, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // input closed
      if (c != '\n') {
        line += c;
        continue;
      }
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line == "quit") break;
      line.clear();
    }
    if (!stop_) host_->resume_main_thread();
  }

  host_interface* host_;
  std::atomic<bool> stop_{false};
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
