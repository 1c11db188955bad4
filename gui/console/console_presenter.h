// console_presenter: the system's message boxes, shown in the console
// (directly, or as the desk's message-box events).
//
// An OK box is one line "[caption] text" and is answered at once: it asks
// for no decision, and its caller is often the replay clock or a broadcast,
// which must not wait for a person. A yes/no or OK/cancel box asks, and the
// next input line answers it ("y", "yes", "ok", "是" or "确定" say yes/OK,
// anything else no/cancel). On the input thread itself that line is read at
// once; another thread waits until the input thread hands it its next line
// (offer). Without input (ended or stopped) the answer is no/cancel, as
// from a person who cannot be asked.
//
// uninstall() restores the default presenter and then waits until no call
// is inside this one, so the object (and the module) may go afterwards.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "gui/console/console_output.h"
#include "gui/console/line_input.h"

class desk;

class console_presenter {
 public:
  explicit console_presenter(console_output* out) : out_(out) {}
  // The boxes' lines go out as the desk's message-box events (whose
  // listeners show them) instead of to the output directly. Before install.
  void announce_through(desk* d) { desk_ = d; }
  ~console_presenter() { uninstall(); }

  void install();
  void uninstall();

  int present(const char* caption, const char* text, unsigned style);

  // The input thread: it reads its own prompts' answers from `input`.
  void attach_input(line_input* input);
  // The input thread offers each line it read; true when a waiting prompt
  // took it as its answer.
  bool offer(const std::string& line);
  // No more input: prompts waiting now or later answer no/cancel.
  void close();

 private:
  static int present_thunk(void* context, const char* caption, const char* text, unsigned style);
  static bool says_yes(const std::string& answer);

  console_output* out_;
  desk* desk_ = nullptr;
  std::mutex lock_;
  std::condition_variable changed_;
  bool installed_ = false;
  int inside_ = 0;
  bool closed_ = false;
  line_input* input_ = nullptr;
  std::thread::id input_thread_;
  bool waiting_ = false;                 // a prompt of another thread waits for a line
  std::optional<std::string> answer_;    // the line handed to it
};
