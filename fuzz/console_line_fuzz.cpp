// What a person types at the console, on arbitrary bytes: the line is split
// into words and every word goes through every reader of typed values.
// Whatever a reader accepts lies inside its documented range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "gui/text_parsing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  std::size_t letters = 0;
  for (const std::string& word : split_words(line)) {
    if (word.empty() || word.find_first_of(" \t") != std::string::npos) std::abort();
    letters += word.size();

    date_stamp date;
    if (parse_date(word, &date)) {
      if (date.month() < 1 || date.month() > 12 || date.day() < 1 || date.day() > 31) std::abort();
      if (date.year() < 1900 || date.year() > 2047) std::abort();
    }
    int seconds = -1;
    if (parse_trading_time(word, &seconds) && (seconds < 0 || seconds > 14400)) std::abort();
    price3 price{};
    if (parse_price(word, &price) && (price.is_zero() || price.in_cents() > 6553599)) std::abort();
    int count = 0;
    if (parse_count(word, &count) && (count < 1 || count > 999999999)) std::abort();
    std::string code;
    if (parse_code(word, &code)) {
      if (code.size() != 6 || code.find_first_not_of("0123456789") != std::string::npos) std::abort();
    }
    int period = -1;
    if (parse_period(word, &period) && (period < 0 || period > 6)) std::abort();
  }
  if (letters > size) std::abort();
  return 0;
}
