// Records every message box shown while it is installed and answers OK.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/message_box.h"

// Lets a test inspect message boxes with nobody there to click them: the constructor hooks the
// recorder into the platform, record appends under the lock, and messages copies the list out.
struct shown_message {
  std::string caption;
  std::string text;
  unsigned style = 0;
};

class message_recorder {
 public:
  message_recorder() { platform::set_message_presenter(&record, this); }
  ~message_recorder() { platform::set_message_presenter(nullptr, nullptr); }
  // The installed presenter holds this object's address, so a copy would not be the one that
  // receives the boxes.
  message_recorder(const message_recorder&) = delete;
  message_recorder& operator=(const message_recorder&) = delete;

  std::vector<shown_message> messages() const {
    std::lock_guard<std::mutex> guard(lock_);
    return messages_;
  }

 private:
  static int record(void* context, const char* caption, const char* text, unsigned style) {
    auto* self = static_cast<message_recorder*>(context);
    std::lock_guard<std::mutex> guard(self->lock_);
    self->messages_.push_back({caption ? caption : "", text ? text : "", style});
    return platform::IDOK;
  }

  mutable std::mutex lock_;
  std::vector<shown_message> messages_;
};
