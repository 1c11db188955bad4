/*
 * Keeps numbered listeners in subscription order under one mutex, so unsubscribe waits out a
 * publish running on another thread.
 */
#include "gui/desk/desk_feed.h"

int desk_feed::subscribe(listener l) {
  std::lock_guard<std::mutex> guard(lock_);
  listeners_.emplace_back(next_, std::move(l));
  return next_++;
}

void desk_feed::unsubscribe(int number) {
  std::lock_guard<std::mutex> guard(lock_);
  for (auto it = listeners_.begin(); it != listeners_.end(); ++it)
    if (it->first == number) {
      listeners_.erase(it);
      // The erase invalidated `it`, so the loop must not advance it.
      return;
    }
}

void desk_feed::publish(const desk_event& e) {
  std::lock_guard<std::mutex> guard(lock_);
  for (auto& [number, l] : listeners_) l(e);
}
