// desk_feed: the events every front end learns of as they happen — the
// replay clock's state, fills, forced sales, automatic pauses at a play
// target, day start and end, the end of a trading period, session notices
// and message boxes. Each event carries its figures and a ready GBK line
// ("text") for front ends that show lines.
//
// Listeners are called on the thread that publishes (a module's broadcast,
// the desk's watcher, the input thread after a command), one event at a
// time and with the feed's lock held: a listener must be quick and must not
// subscribe, unsubscribe or publish itself.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "database/trade_record.h"
#include "schedule/replay_clock_state.h"

enum class desk_event_kind {
  clock,           // the clock's state changed (state)
  fill,            // an order filled (trade)
  forced_sale,     // the account sold without an order of the person (trade)
  automatic_pause, // playing stopped by itself at its target (state)
  day_start,
  day_end,
  period_end,
  session_notice,
  message_box,
};

struct desk_event {
  desk_event_kind kind = desk_event_kind::clock;
  std::string text;  // GBK; empty for the clock's state, which has no line
  trade_record trade{};
  replay_clock_state state{};
};

class desk_feed {
 public:
  using listener = std::function<void(const desk_event&)>;

  // Answers the subscription's number, for unsubscribe.
  int subscribe(listener l);
  // After it returns the listener is not called again.
  void unsubscribe(int number);
  void publish(const desk_event& e);

 private:
  std::mutex lock_;  // guards listeners_ and next_; held while listeners run
  std::vector<std::pair<int, listener>> listeners_;
  int next_ = 1;
};
