// Messages for the person that account code raises while it holds the
// module's locks: queued, and shown at the module's edge (the slot, the
// message handler or the worker's pass returning), where no lock of the
// module is held, since a presenter may call back into the module or wait.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/message_box.h"

namespace account_notices {

struct queue {
  std::mutex lock;  // a leaf lock
  std::vector<std::pair<std::string, std::string>> waiting;  // caption, text (GBK)
};

inline queue& the_queue() {
  static queue q;
  return q;
}

inline void post(std::string caption, std::string text) {
  queue& q = the_queue();
  std::lock_guard<std::mutex> guard(q.lock);
  q.waiting.emplace_back(std::move(caption), std::move(text));
}

// Shows what is queued, in order. Called holding no lock of the module.
inline void show_waiting() noexcept {
  try {
    std::vector<std::pair<std::string, std::string>> shown;
    {
      queue& q = the_queue();
      std::lock_guard<std::mutex> guard(q.lock);
      shown.swap(q.waiting);
    }
    for (const auto& [caption, text] : shown) platform::show_message(caption.c_str(), text.c_str(), platform::MB_OK);
  } catch (...) {
  }
}

}  // namespace account_notices
