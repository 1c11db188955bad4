// text_parsing: reading what a person types at the console. Every reader
// answers false for anything it does not accept and then leaves its output
// unchanged.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "database/date_stamp.h"
#include "database/price3.h"

// The words of a GBK line, split at blanks, tabs and full-width spaces.
std::vector<std::string> split_words(std::string_view line);

// ASCII letters in lower case; every other byte unchanged.
std::string lower_case(std::string_view text);

// Control bytes (below 0x20, and 0x7F) written as "\x1b"; the rest unchanged.
std::string escaped_controls(std::string_view text);

// "2010-01-05" or "20100105": a date (time zero) with month 1-12, day 1-31,
// year 1900-2047 (what a stamp's 11-bit year holds).
bool parse_date(std::string_view text, date_stamp* out);

// "10:30", "9:45" or "10:30:15" inside a trading session (9:30:00-11:30:00 or
// 13:00:00-15:00:00), as trading seconds (0..14400).
bool parse_trading_time(std::string_view text, int* trading_seconds);
// Why parse_trading_time refuses `text` (GBK): no time of day, or a time
// outside the trading sessions; "" when it takes it.
std::string trading_time_refusal(std::string_view text);

// A price in yuan with at most two decimals ("10", "10.5", "10.05"), above
// zero and at most 65535.99.
bool parse_price(std::string_view text, price3* out);

// A whole number from 1 to 999,999,999.
bool parse_count(std::string_view text, int* out);

// A stock code of 1 to 6 digits, as the six-digit text ("600000", "1" ->
// "000001").
bool parse_code(std::string_view text, std::string* six_digits);

// A chart period: "1m" "5m" "15m" "30m" "60m" "day" "week" (also "1" "5"
// "15" "30" "60" "d" "w"), as the period code 0-6.
bool parse_period(std::string_view text, int* period);
