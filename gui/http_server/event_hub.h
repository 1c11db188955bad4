// The desk's events for the pages that watch them, as Server-Sent Events.
//
// Publishing never waits for a page: each page has a mailbox that holds,
// for every kind published as "latest wins" (the clock, a quote), only the
// newest event, and for the others (a fill, a day's end) every event in
// order, at most `queue_limit` of them (beyond that the oldest go and the
// page is told to fetch the state afresh). A page's writer takes what its
// mailbox holds at most `flushes_per_second` times a second, so a replay at
// full speed reaches a page as at most that many writes, the latest state
// winning; a slow or vanished page only fills its own mailbox.
//
// Thread safety: every operation may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class event_hub {
 public:
  static constexpr std::size_t queue_limit = 1000;
  static constexpr int flushes_per_second = 10;

  class mailbox;

  // Sends `json` (one line of JSON) as event `kind` to every page.
  void publish(const std::string& kind, const std::string& json, bool latest_wins);

  // A new page's mailbox; it receives what is published from now on.
  std::shared_ptr<mailbox> subscribe();
  void unsubscribe(const std::shared_ptr<mailbox>& box);
  std::size_t pages() const;

  // Ends every mailbox: waiting writers return at once, later ones too.
  void close();

  // The text a page's writer sends next: the events waiting, in SSE form,
  // once at least 1 / flushes_per_second has passed since `last_flush`;
  // a comment line (keep-alive) after `idle` without events; "" when the
  // hub or the mailbox is closed.
  static std::string next_batch(mailbox& box, std::chrono::steady_clock::time_point last_flush,
                                std::chrono::milliseconds idle);

 private:
  mutable std::mutex lock_;
  std::vector<std::shared_ptr<mailbox>> boxes_;
  bool closed_ = false;
};

class event_hub::mailbox {
 public:
  void close();

 private:
  friend class event_hub;
  struct event {
    std::string kind, json;
  };
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<event> queued_;  // in order
  std::vector<event> latest_;  // one per kind, in the order kinds first came
  bool overflowed_ = false;
  bool closed_ = false;
};
