/*
 * Implements auto-reset events shared by name within the process: objects built with the same name
 * point at one shared_state, found through the registry, while an empty name gets a private one.
 * set raises a flag and a successful wait lowers it again, so several sets before a wait release
 * just one waiter.
 */
#include "platform/named_event.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace platform {

struct named_event::shared_state {
  std::mutex mutex;
  std::condition_variable signalled_cv;
  bool signalled = false;
  int references = 0;  // guarded by the registry lock
  std::string name;
};

namespace {

// Name -> live event. Entries are removed with their last reference.
struct registry {
  std::mutex lock;
  std::map<std::string, named_event::shared_state*> events;
};

registry& the_registry() {
  static registry* r = new registry;  // never destroyed: events may outlive static teardown
  return *r;
}

}  // namespace

named_event::named_event(const std::string& name) {
  if (name.empty()) {
    state_ = new shared_state;
    state_->references = 1;
    return;
  }
  registry& r = the_registry();
  // Held over lookup, insertion and counting, so two threads naming the same event cannot create
  // two states.
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.events.find(name);
  if (it == r.events.end()) {
    state_ = new shared_state;
    state_->name = name;
    r.events.emplace(name, state_);
  } else {
    state_ = it->second;
  }
  ++state_->references;
}

named_event::~named_event() {
  if (state_->name.empty()) {
    delete state_;
    return;
  }
  registry& r = the_registry();
  bool last = false;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    // Counting down and erasing under one lock keeps a constructor from picking up a state about
    // to be deleted.
    if (--state_->references == 0) {
      r.events.erase(state_->name);
      last = true;
    }
  }
  if (last) delete state_;
}

void named_event::set() noexcept {
  std::lock_guard<std::mutex> guard(state_->mutex);
  state_->signalled = true;
  state_->signalled_cv.notify_one();
}

void named_event::reset() noexcept {
  std::lock_guard<std::mutex> guard(state_->mutex);
  state_->signalled = false;
}

bool named_event::wait(std::uint32_t timeout_ms) noexcept {
  std::unique_lock<std::mutex> lock(state_->mutex);
  // The predicate is checked before sleeping, so an earlier set is not lost and a timeout of 0
  // just polls.
  auto ready = [this] { return state_->signalled; };
  if (timeout_ms == wait_infinite) {
    state_->signalled_cv.wait(lock, ready);
  } else if (!state_->signalled_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready)) {
    return false;
  }
  state_->signalled = false;  // auto-reset: this waiter consumed it
  return true;
}

}  // namespace platform
