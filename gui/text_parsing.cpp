#include "gui/text_parsing.h"

#include <cctype>
#include <cstdint>

#include "database/trading_seconds.h"

namespace {

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Digits only, at most 9 of them (no overflow).
bool small_number(std::string_view s, int* out) {
  if (!all_digits(s) || s.size() > 9) return false;
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  *out = v;
  return true;
}

}  // namespace

namespace {

// The blank at `i` and its length in bytes: a space, a tab, or the
// full-width space of a Chinese input method (GBK A1 A1); 0 for none. A
// GBK character's second byte is never taken for the start of a blank.
std::size_t blank_at(std::string_view line, std::size_t i) {
  if (line[i] == ' ' || line[i] == '\t') return 1;
  if (i + 1 < line.size() && static_cast<unsigned char>(line[i]) == 0xA1 &&
      static_cast<unsigned char>(line[i + 1]) == 0xA1)
    return 2;
  return 0;
}

// Bytes of the character at `i`: two for a GBK lead byte (0x81-0xFE)
// followed by a trail byte (0x40-0xFE, not 0x7F); one otherwise, so that a
// stray lead byte never swallows the blank or the letter after it.
std::size_t character_at(std::string_view line, std::size_t i) {
  const unsigned lead = static_cast<unsigned char>(line[i]);
  if (lead < 0x81 || lead == 0xFF || i + 1 >= line.size()) return 1;
  const unsigned trail = static_cast<unsigned char>(line[i + 1]);
  return trail >= 0x40 && trail <= 0xFE && trail != 0x7F ? 2 : 1;
}

}  // namespace

std::vector<std::string> split_words(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && blank_at(line, i) > 0) i += blank_at(line, i);
    const std::size_t start = i;
    while (i < line.size() && blank_at(line, i) == 0) i += character_at(line, i);
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

std::string lower_case(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

std::string escaped_controls(std::string_view text) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      out += "\\x";
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

bool parse_date(std::string_view text, date_stamp* out) {
  int year = 0, month = 0, day = 0;
  if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
    if (!small_number(text.substr(0, 4), &year) || !small_number(text.substr(5, 2), &month) ||
        !small_number(text.substr(8, 2), &day))
      return false;
  } else if (text.size() == 8 && all_digits(text)) {
    small_number(text.substr(0, 4), &year);
    small_number(text.substr(4, 2), &month);
    small_number(text.substr(6, 2), &day);
  } else {
    return false;
  }
  if (year < 1900 || year > 2047 || month < 1 || month > 12 || day < 1 || day > 31) return false;
  *out = date_stamp::make(unsigned(year), unsigned(month), unsigned(day));
  return true;
}

bool parse_trading_time(std::string_view text, int* trading_seconds) {
  int hour = 0, minute = 0, second = 0;
  // The hour may have one digit ("9:45").
  const std::size_t colon = text.find(':');
  if (colon != 1 && colon != 2) return false;
  const std::string_view rest = text.substr(colon + 1);
  if (rest.size() != 2 && rest.size() != 5) return false;
  if (!small_number(text.substr(0, colon), &hour) || !small_number(rest.substr(0, 2), &minute)) return false;
  if (rest.size() == 5 && (rest[2] != ':' || !small_number(rest.substr(3, 2), &second))) return false;
  if (minute > 59 || second > 59) return false;
  const int clock = hour * 3600 + minute * 60 + second;
  const bool morning = clock >= 9 * 3600 + 30 * 60 && clock <= 11 * 3600 + 30 * 60;
  const bool afternoon = clock >= 13 * 3600 && clock <= 15 * 3600;
  if (!morning && !afternoon) return false;
  *trading_seconds = trading_seconds_of(unsigned(hour), unsigned(minute), unsigned(second));
  return true;
}

std::string trading_time_refusal(std::string_view text) {
  int seconds = 0;
  if (parse_trading_time(text, &seconds)) return std::string();
  // Refused: either no time of day at all, or one outside the sessions.
  const std::size_t colon = text.find(':');
  const std::string_view rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  int hour = 0, minute = 0, second = 0;
  const bool clock_time = (colon == 1 || colon == 2) && (rest.size() == 2 || rest.size() == 5) &&
                          small_number(text.substr(0, colon), &hour) && small_number(rest.substr(0, 2), &minute) &&
                          (rest.size() == 2 || (rest[2] == ':' && small_number(rest.substr(3, 2), &second))) &&
                          hour <= 23 && minute <= 59 && second <= 59;
  if (!clock_time) return "时间无效: " + std::string(text) + " (如 10:30 或 10:30:15)";
  return std::string(text) + " 不在交易时段内 (9:30-11:30, 13:00-15:00)";
}

bool parse_price(std::string_view text, price3* out) {
  const std::size_t dot = text.find('.');
  std::string_view whole = text.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  if (dot != std::string_view::npos && (fraction.empty() || fraction.size() > 2 || !all_digits(fraction))) return false;
  int yuan = 0;
  if (!small_number(whole, &yuan)) return false;
  int cents = 0;
  if (!fraction.empty()) {
    small_number(fraction, &cents);
    if (fraction.size() == 1) cents *= 10;
  }
  const std::int64_t value = std::int64_t(yuan) * 100 + cents;
  if (value <= 0 || value > 6'553'599) return false;
  *out = price3::from_cents(value);
  return true;
}

bool parse_count(std::string_view text, int* out) {
  int v = 0;
  if (!small_number(text, &v) || v < 1) return false;
  *out = v;
  return true;
}

bool parse_code(std::string_view text, std::string* six_digits) {
  if (!all_digits(text) || text.size() > 6) return false;
  *six_digits = std::string(6 - text.size(), '0') + std::string(text);
  return true;
}

bool parse_period(std::string_view text, int* period) {
  struct name {
    const char* long_form;
    const char* short_form;
    int code;
  };
  static const name names[] = {{"1m", "1", 0},    {"5m", "5", 1},   {"15m", "15", 2}, {"30m", "30", 3},
                               {"60m", "60", 4},  {"day", "d", 5},  {"week", "w", 6}};
  for (const name& n : names)
    if (text == n.long_form || text == n.short_form) {
      *period = n.code;
      return true;
    }
  return false;
}
