// The value forms of the importer's CSV files. Every parser answers false
// for anything but exactly its form.
#pragma once

#include <cstdint>
#include <string>

#include "database/day_date.h"

// "YYYY-MM-DD", a real calendar date from 1990 to 2100.
bool parse_csv_date(const std::string& text, day_date* out);

// "HH:MM:SS" (one-digit hours allowed: "9:30:00").
bool parse_csv_time(const std::string& text, unsigned* hour, unsigned* minute, unsigned* second);

// Yuan with at most two decimals ("12", "12.3", "12.34"), not negative, as
// cents; at most `max_cents`.
bool parse_csv_yuan(const std::string& text, std::int64_t max_cents, std::int64_t* cents);

// A whole number from `low` to `high` (an optional leading '-').
bool parse_csv_integer(const std::string& text, std::int64_t low, std::int64_t high, std::int64_t* out);

// A decimal number as written ("0.15", "1.3", "2"), for the operands of
// corporate actions; finite.
bool parse_csv_number(const std::string& text, double* out);

// A stock code: 1 to 10 decimal digits (six for A-shares), kept as text.
bool parse_csv_code(const std::string& text);
