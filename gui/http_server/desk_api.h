// desk_api: the browser desk's commands and events over the desk
// (gui/desk/desk.h), as JSON in UTF-8.
//
// Commands are a table (desk_commands.h): one small function per command,
// each calling the desk's use cases, the same ones the console calls, so
// that both front ends answer alike. POST /api/<name>, JSON body, JSON
// answer with "ok" (a refusal has "reason"); a body with a control
// character in a text, or a fraction where a whole number is meant, is
// refused before any command sees it (strict_input.h).
//
// Pages. Every call and the event stream carry the page's own id (the
// X-Tarsel-Page header, made by the page when it loads). Each page has its
// view: the stock it watches, its chart (period, days, price adjustment,
// indicator) and its ticket's stock and price; the console has its own.
// The "view" and "ticket" commands set it; the events a page gets are
// those of its view. At most max_pages views are kept (the one used
// longest ago goes first).
//
// Events (page_events, called by the page's stream writer when the desk's
// feed said what changed; each carries its data, the latest state
// winning):
//   clock    {moment, date, seconds, playing, speed, day_ended, days_started,
//             run_mode, stamp}  stamp: when the desk saw the change (ms since 1970)
//   session  {signed_in, user, account_state, reason, pool [{code, name}]}
//   mode     {run_mode, remaining_days, period {start, length, days_left} | null,
//             settings {...} | null}
//   quote    the view's stock as the "quote" command answers it, with "ticks"
//   bars     {code, period, adjusted, full, bars, indicator}: full, the whole
//            series (a new day, a step back); otherwise the bars from the
//            last one sent on (it may have changed), for the series' update
//   account  {ok, orders, positions, assets, today, ticket} (or {ok: false,
//            reason}); ticket: the view ticket's figures or null
//   watch    {codes, damage, rows [{code, name, quoted, traded, last,
//            change_ratio, volume, reason}]}: the user's watch list with each
//            stock's quote at the replay moment; damage: why a damaged list
//            file was read as empty ("" none)
// and, queued in order (desk_web.h): fill, notice, message.
//
// Thread safety: every operation may be called from any thread; the views
// are guarded by views_lock_, never held while the desk is asked.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "database/date_stamp.h"
#include "database/price3.h"

class desk;

// What one page shows.
struct page_view {
  std::string code;        // six digits; "" none
  int period = 1;          // 0-6 (chart_bar.h)
  int days = 5;            // the chart's earlier days
  bool adjusted = true;
  bool chart = false;      // the page shows the chart of `code`
  std::string indicator;   // "" none
  std::vector<double> params;
  std::string ticket_code; // "" none
  price3 ticket_price{};
};

// What the page's events have told it of its chart.
struct page_progress {
  std::uint64_t generation = 0;  // of the view the progress belongs to
  date_stamp last_bar{};         // the newest bar sent; zero: none
  std::uint32_t day = 0;         // the replay day it was sent on
};

class desk_api {
 public:
  static constexpr std::size_t max_pages = 64;

  // Event kinds a page's writer asks page_events for.
  enum : unsigned {
    event_clock = 1,
    event_session = 2,
    event_mode = 4,
    event_quote = 8,
    event_bars = 16,
    event_account = 32,
    event_watch = 64,
    every_event = 127,
  };

  // `the_desk` must outlive this object.
  explicit desk_api(desk& the_desk) : desk_(&the_desk) {}

  // Answers command `name` of page `page` ("" for a caller without one).
  std::string handle(const std::string& name, const std::string& body, const std::string& page, int* status);
  // The events of `kinds` for page `page`, in SSE form.
  std::string page_events(const std::string& page, unsigned kinds);
  // The desk's last clock change was seen at `stamp_ms`.
  void note_clock(double stamp_ms) { clock_stamp_ = stamp_ms; }

  desk& the_desk() { return *desk_; }
  // The page's view (a new one when unknown), and a change of it; a chart
  // change starts its progress afresh.
  page_view view_of(const std::string& page);
  void set_view(const std::string& page, const page_view& view, bool chart_changed, const page_progress* sent);

  // The JSON of the events, as page_events sends them.
  nlohmann::json clock_event();
  nlohmann::json session_event();
  nlohmann::json mode_event();
  nlohmann::json quote_event(const page_view& v);
  // Also the "view" command's answer (with full series); `progress` is
  // read and updated.
  nlohmann::json bars_event(const page_view& v, page_progress* progress, bool full);
  nlohmann::json account_event(const page_view& v);
  nlohmann::json watch_event();

 private:
  struct page_entry {
    std::string id;
    page_view view;
    page_progress progress;
  };
  // With views_lock_ held: the entry of `page`, made (and the oldest
  // dropped) when missing, moved to the front.
  page_entry& entry(const std::string& page);

  desk* desk_;
  std::atomic<double> clock_stamp_{0};
  std::mutex views_lock_;
  std::list<page_entry> views_;  // most recently used first
  std::uint64_t generations_ = 0;
};
