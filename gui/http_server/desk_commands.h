// desk_commands: the browser desk's command table. Each command is one
// small function over the desk's use cases (gui/desk/desk.h), answering
// JSON (desk_json.h); desk_api.h dispatches to them by name.
//
// Commands (body fields; every answer has "ok", a refusal "reason"):
//   session: state  login {user, password}  logout  pool
//   replay:  calendar {year?, month?}  replay {date}  trade  play {until?}
//            pause  speed {value}  seek {time | seconds}  next {code}
//            (those that move the clock answer with "clock")
//   market:  view {code, period, days, adjusted, indicator, params}  quote {code}
//            ticks {code, count}  bars {code, period, count, adjusted}
//            indicator {code, period, count, adjusted, name, params}  indicators
//            watch {code, remove?}
//   account: order {code, side, price, volume}  cancel {number, confirm?}
//            cancel_all {confirm?}
//            ticket {code, price}  orders  positions  history  trades  assets
//            funds  review {whole}  settings  set {key, value}  reset {confirm?}
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "gui/http_server/desk_api.h"

struct stock_handle;

struct command_call {
  desk_api& api;
  desk& d;
  const nlohmann::json& in;
  const std::string& page;  // the calling page's id; "" none
  int* status;
};

using command_run = nlohmann::json (*)(command_call&);

struct desk_command {
  const char* name;
  command_run run;
  bool needs_sign_in;
};

std::vector<desk_command> session_commands();
std::vector<desk_command> replay_commands();
std::vector<desk_command> market_commands();
std::vector<desk_command> account_commands();

// The stock of `typed` loaded for the replay day (a run mode chosen), or
// null with the refusal in `refused`. `code` receives its six digits.
stock_handle* open_stock_for(desk& d, const std::string& typed, std::string* code, nlohmann::json* refused);
// The answer of a command that moved or may have moved the clock.
nlohmann::json with_clock(desk_api& api, nlohmann::json answer);
