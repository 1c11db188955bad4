// desk_json: the desk's figures as the page's JSON (texts UTF-8, money in
// yuan), one shape per figure, shared by the commands' answers and the
// events that carry the same figures (desk_api.h lists both).
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "database/account_settings.h"
#include "database/cost_settings.h"
#include "database/chart_bar.h"
#include "database/order_record.h"
#include "database/position_record.h"
#include "database/tick_record.h"
#include "database/trade_record.h"
#include "gui/desk/desk.h"
#include "schedule/replay_clock_state.h"

namespace desk_json {

using json = nlohmann::json;

std::string utf8(const std::string& gbk);
std::string gbk(const std::string& utf8_text);
// A refusal with the desk's reason (GBK, as desk_result holds it).
json refusal(const std::string& gbk_reason);
// A refusal with a text of this library (UTF-8, as its literals are).
json refused_text(const std::string& utf8_reason);
json done();

// {moment, date, seconds, playing, speed, day_ended, days_started, run_mode}
json clock(const replay_clock_state& s, int run_mode);
// The quote of `code`: figures, the band's limits (null when unlimited) and
// the book's five asks and bids [{price, volume}].
json quote(const std::string& code, const desk::quote_view& v);
// {time "HH:MM:SS", price, volume, side "B"/"S"/"-"} of a tick of `day`.
json tick(const tick_record& t, const date_stamp& day);
// {time, open, high, low, close, volume, amount}; daily and weekly bars are
// stamped with their date alone.
json bar(const chart_bar& b, int period);
json bars(const std::vector<chart_bar>& list, std::size_t from, int period);
// The lines of an indicator at the bars from `from` on: {name, params,
// times, lines {title: [value or null]}}.
json indicator(const std::string& name, const desk::indicator_lines& lines, const std::vector<chart_bar>& bars,
               std::size_t from, int period);
json trade(const trade_record& t);
// The broker's costs (database/cost_settings.h), as the settings carry them.
json costs(const cost_settings& c);
json order(const order_record& o);
json position(const desk::position_view& p);
// One of the day's orders: the order's fields, its number, its status
// ("pending", "filled", "cancelled" and the text shown) and its fill.
json day_order(const desk::day_order& d);
json settings(const account_settings& s);
json ticket(const desk::ticket_view& t);
json review(const desk::review_view& v, const std::vector<std::string>& lines);

}  // namespace desk_json
