// desk_api: the browser desk's commands and events over the other modules
// (signin, database, formula, schedule through the host), as JSON in UTF-8.
//
// Orders, the ticket, cancellations and the quote's limit prices go through
// the desk (gui/desk/desk.h), so the exchange's rules and their reasons are
// the console's.
//
// Commands (POST /api/<name>, JSON body, JSON answer; texts UTF-8):
//   state                         sign-in, run mode, clock, remaining days
//   login {user, password}        sign-in (the password is sent as its digest)
//   pool                          the user's stock pool [{code, name}]
//   calendar {year?, month?}      years, months of a year, or days of a month
//   replay {date}                 free replay of a day ("2010-01-05")
//   trade                         trading mode
//   play {until?}  pause  speed {value}  seek {time}  next {code}
//   quote {code}                  quote, book, limits; the stock becomes the watched one
//   ticks {code, count}           the latest trades
//   bars {code, period, count, adjusted}  chart bars (period 0-6: 1m 5m 15m 30m 60m day week)
//   indicator {code, period, count, adjusted, name, params}
//                                 MACD KDJ RSI BOLL OBV DMI WR CCI BIAS SAR over the chart's
//                                 bars from a start well before them; {times, lines}
//   order {code, side, price, volume}     a limit order; {ok, reason}
//   cancel {placed_at}            every order of that second; {ok, taken}
//   ticket {code, price}          the largest buy (lots of 100, fees in) and the sellable shares
//   orders  positions  history  assets  funds (with replay dates)
//   review {whole}                the period's (or the whole account's) review
//   settings  set {key, value}  reset {confirm}   the account's settings and its reset
// Every answer has "ok"; a refusal has "reason". A body with a control
// character in a text, or a fraction where a whole number is meant, is
// refused before any command sees it (strict_input.h).
//
// Events (publish_changes, called by the server's publisher every 100 ms):
//   clock (latest wins), quote of the watched stock (latest wins),
//   account: orders, positions and assets whenever they change (latest
//   wins), fill for each new trade of the account (the trade as "history"
//   lists it, with "seq", its place in that list, so that a page that
//   gets one again knows it), day when a replay day starts.
//
// Thread safety: handle() runs on the server's worker threads, several at
// once, and publish_changes() on the publisher; one lock serialises them
// (the modules take their own locks inside).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "database/trade_record.h"
#include "gui/http_server/event_hub.h"
#include "module_api/module_api.h"

class desk;

class desk_api {
 public:
  // `the_desk` must outlive this object.
  desk_api(host_interface* host, desk& the_desk) : host_(host), desk_(&the_desk) {}

  std::string handle(const std::string& name, const std::string& body, int* status);
  // Publishes the clock, the watched quote, the account and its new trades
  // when they changed.
  void publish_changes(event_hub& hub);
  // A trade as the page's JSON ("history" and the "fill" event).
  static std::string trade_json(const trade_record& t);

 private:
  std::string dispatch(const std::string& name, const std::string& body);

  host_interface* host_;
  desk* desk_;
  std::mutex lock_;
  std::string watched_;  // six-digit code of the watched stock; "" none
  // What was last published, to send only changes.
  std::string last_clock_, last_quote_, last_account_;
  std::uint64_t account_read_ms_ = 0;  // the publisher's own; monotonic
  // The trades already seen of the history of the account bound to
  // trades_owner_ ("" none); none known until that history was read once.
  std::string trades_owner_;
  std::size_t trades_seen_ = 0;
  bool trades_known_ = false;
  std::uint32_t days_started_ = 0;
};
