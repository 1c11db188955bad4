// text_format: how numbers, prices, money and moments read on the console.
// Everything is plain ASCII, so it joins the GBK texts unchanged.
#pragma once

#include <cstdint>
#include <string>

#include "database/date_stamp.h"
#include "database/price3.h"

std::string price_text(const price3& price);                 // "10.05"
std::string cents_text(std::int64_t cents);                  // "-1234.56"
std::string date_text(const date_stamp& stamp);              // "2010-01-05"
std::string time_text(const date_stamp& stamp);              // "10:30:00"
std::string moment_text(const date_stamp& stamp);            // "2010-01-05 10:30:00"
std::string trading_time_text(int trading_seconds);          // "10:30:00"
std::string date_key_text(std::uint32_t key);                // "2010-01-05"
// `decimals` digits after the point; "-" for NaN.
std::string number_text(double value, int decimals);
// A ratio as a signed percentage with two decimals: 0.0121 -> "+1.21%".
std::string percent_text(double ratio);
// Pads or cuts nothing: right-aligns `text` in `width` columns (ASCII).
std::string right(const std::string& text, std::size_t width);
