// The desk's events for the pages that watch them, as Server-Sent Events.
//
// Publishing never waits for a page: each page (its stream) has a mailbox
// that holds the events queued for it in order (a fill, a notice, a
// message box: at most `queue_limit`; beyond that the oldest go), and the
// kinds of state that changed since its last write (the clock, the quote,
// the account ...: a set of bits, the latest state winning). A page's
// writer takes what its mailbox holds and has the state kinds made from
// the current state (a `builder`, asked outside every lock of the hub), so
// a replay at full speed reaches a page as at most writes_per_second
// writes; a write goes out at once when none went out in the last
// min_gap. A slow or vanished page only fills its own mailbox.
//
// Thread safety: every operation may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class event_hub {
 public:
  static constexpr std::size_t queue_limit = 1000;
  static constexpr int writes_per_second = 20;
  static constexpr std::chrono::milliseconds min_gap{1000 / writes_per_second};

  class mailbox;
  // Makes the SSE text of the state kinds `kinds` for page `page`.
  using builder = std::function<std::string(const std::string& page, unsigned kinds)>;

  // Queues `json` (one line of JSON) as event `kind` for every page.
  void publish(const std::string& kind, const std::string& json);
  // Marks the state kinds `kinds` changed for every page.
  void mark(unsigned kinds);

  // A new page's mailbox, `page` its id; it receives what is published from
  // now on, and `kinds` are marked in it at once (its first write).
  std::shared_ptr<mailbox> subscribe(const std::string& page, unsigned kinds);
  void unsubscribe(const std::shared_ptr<mailbox>& box);
  std::size_t pages() const;

  // Ends every mailbox: waiting writers return at once, later ones too.
  void close();

  // The text a page's writer sends next: the events queued, then the
  // state kinds marked as `build` makes them, once at least min_gap has
  // passed since `last_write`; a comment line (keep-alive) after `idle`
  // without any; "" when the hub or the mailbox is closed.
  static std::string next_batch(mailbox& box, std::chrono::steady_clock::time_point last_write,
                                std::chrono::milliseconds idle, const builder& build);

 private:
  mutable std::mutex lock_;
  std::vector<std::shared_ptr<mailbox>> boxes_;
  bool closed_ = false;
};

class event_hub::mailbox {
 public:
  explicit mailbox(std::string page) : page_(std::move(page)) {}
  void close();
  const std::string& page() const { return page_; }

 private:
  friend class event_hub;
  struct event {
    std::string kind, json;
  };
  const std::string page_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<event> queued_;  // in order
  unsigned marked_ = 0;        // state kinds changed since the last write
  bool overflowed_ = false;
  bool closed_ = false;
};
