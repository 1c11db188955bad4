#include "gui/console/console_presenter.h"

#include "gui/desk/desk.h"
#include "platform/message_box.h"

void console_presenter::install() {
  std::lock_guard<std::mutex> guard(lock_);
  if (installed_) return;
  installed_ = true;
  platform::set_message_presenter(&console_presenter::present_thunk, this);
}

void console_presenter::uninstall() {
  std::unique_lock<std::mutex> guard(lock_);
  if (installed_) platform::set_message_presenter(nullptr, nullptr);
  installed_ = false;
  closed_ = true;
  changed_.notify_all();
  changed_.wait(guard, [this] { return inside_ == 0; });
}

int console_presenter::present_thunk(void* context, const char* caption, const char* text, unsigned style) {
  return static_cast<console_presenter*>(context)->present(caption, text, style);
}

bool console_presenter::says_yes(const std::string& answer) {
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES" || answer == "ok" ||
         answer == "OK" || answer == "是" || answer == "确定";
}

int console_presenter::present(const char* caption, const char* text, unsigned style) {
  const unsigned buttons = style & platform::MB_BUTTON_MASK;
  const bool asks = buttons == platform::MB_YESNO || buttons == platform::MB_OKCANCEL;
  const int yes = buttons == platform::MB_YESNO ? platform::IDYES : platform::IDOK;
  const int no = buttons == platform::MB_YESNO ? platform::IDNO : platform::IDCANCEL;
  std::string line = "[" + std::string(caption ? caption : "") + "] " + (text ? text : "");
  if (asks) line += buttons == platform::MB_YESNO ? " (是/否: y/n)" : " (确定/取消: ok/cancel)";

  std::unique_lock<std::mutex> guard(lock_);
  ++inside_;
  guard.unlock();
  if (desk_) desk_->announce_message_box(line);
  else out_->line(line);
  guard.lock();
  int result = asks ? no : platform::IDOK;
  if (asks && !closed_ && input_ && std::this_thread::get_id() == input_thread_) {
    line_input* input = input_;
    guard.unlock();
    std::string answer;
    const bool got = input->next_line(&answer);
    guard.lock();
    if (got && says_yes(answer)) result = yes;
  } else if (asks) {
    // One prompt of another thread at a time.
    changed_.wait(guard, [this] { return closed_ || !waiting_; });
    if (!closed_) {
      waiting_ = true;
      answer_.reset();
      changed_.wait(guard, [this] { return closed_ || answer_.has_value(); });
      if (answer_ && says_yes(*answer_)) result = yes;
      waiting_ = false;
      answer_.reset();
    }
  }
  --inside_;
  changed_.notify_all();
  return result;
}

void console_presenter::attach_input(line_input* input) {
  std::lock_guard<std::mutex> guard(lock_);
  input_ = input;
  input_thread_ = std::this_thread::get_id();
}

bool console_presenter::offer(const std::string& line) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!waiting_ || answer_) return false;
  answer_ = line;
  changed_.notify_all();
  return true;
}

void console_presenter::close() {
  std::lock_guard<std::mutex> guard(lock_);
  closed_ = true;
  changed_.notify_all();
}
