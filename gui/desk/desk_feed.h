// desk_feed: the events every front end learns of as they happen, the one
// source of what changed on the desk — the replay clock's state, fills,
// forced sales, automatic pauses at a play target, day start and end, the
// end of a trading period, session notices and message boxes, and the
// changes of the account, of the sign-in, of the run mode and of the watch
// list. Each event
// carries its figures and, where a person reads it as a line, a ready GBK
// line ("text"); the change events carry no line (a front end reads what
// changed through the desk's use cases, as it shows it).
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
  account,         // orders, positions, cash or trades may have changed
  session,         // who is signed in, or the account's state, changed
  mode,            // the run mode, the trading period or the settings changed
  watch_list,      // the watch list changed
  downloads,       // a stock's data is still coming (coming) or is in; no
                   // text (a console's command says it itself): the line is
                   // in download_text
};

struct desk_event {
  desk_event_kind kind = desk_event_kind::clock;
  std::string text;  // GBK; empty for the clock's state, which has no line
  trade_record trade{};
  replay_clock_state state{};
  // The clock's events: when the desk saw the change, in milliseconds of
  // the wall clock since 1970 (a page on this machine compares it with its
  // own clock).
  double stamp_ms = 0;
  // downloads: the stock (six digits), whether it is still coming, and the
  // line to show (GBK).
  std::string code;
  bool coming = false;
  std::string download_text;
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
