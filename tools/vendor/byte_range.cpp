/*
 * Turns a Range header value into byte positions for a resource of known length, and writes such a
 * result out as the text of a Content-Range header. Parsing first sorts out values it may ignore,
 * then checks the syntax, and compares with the length only after that. The formatter needs the
 * length again because the parsed result does not carry it.
 */
#include "tools/vendor/byte_range.h"

#include <algorithm>
#include <charconv>

namespace {

// Decimal digits only. A number too large for 64 bits reads as UINT64_MAX:
// a position that far lies past every resource.
bool parse_number(const std::string& text, std::uint64_t* value) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  // from_chars leaves the value untouched on overflow, so the cap has to be written here.
  if (ec == std::errc::result_out_of_range) {
    *value = UINT64_MAX;
    return true;
  }
  return ec == std::errc() && ptr == end;
}

std::string trimmed(const std::string& text) {
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  const std::size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

}  // namespace

byte_range parse_byte_range(const std::string& header, std::uint64_t length) {
  byte_range result;
  const std::string value = trimmed(header);
  const std::string unit = "bytes=";
  if (value.compare(0, unit.size(), unit) != 0) return result;
  const std::string spec = trimmed(value.substr(unit.size()));
  if (spec.find(',') != std::string::npos) return result;
  // From here on the header asks for bytes and is either one valid range
  // or malformed; a malformed one cannot be satisfied.
  byte_range malformed;
  malformed.kind = byte_range::unsatisfiable;
  // Only the first dash splits the text. In "5--9" the second part is "-9", which then fails the
  // digit check.
  const std::size_t dash = spec.find('-');
  if (dash == std::string::npos) return malformed;
  const std::string first_text = trimmed(spec.substr(0, dash));
  const std::string last_text = trimmed(spec.substr(dash + 1));

  if (first_text.empty()) {  // the last n bytes
    std::uint64_t n = 0;
    if (!parse_number(last_text, &n)) return malformed;
    if (n == 0 || length == 0) {
      result.kind = byte_range::unsatisfiable;
      return result;
    }
    result.kind = byte_range::partial;
    // The min keeps the unsigned subtraction from wrapping: with length 100, "-30" gives 70 to 99
    // and "-500" gives 0 to 99.
    result.first = length - std::min(n, length);
    result.last = length - 1;
    return result;
  }

  std::uint64_t first = 0;
  if (!parse_number(first_text, &first)) return malformed;
  std::uint64_t last = 0;
  if (last_text.empty()) {
    last = UINT64_MAX;
  } else if (!parse_number(last_text, &last) || last < first) {
    return malformed;
  }
  // This also catches length 0, so length - 1 below cannot wrap. With length 100, "90-" gives 90
  // to 99 and "100-" is unsatisfiable.
  if (first >= length) {
    result.kind = byte_range::unsatisfiable;
    return result;
  }
  result.kind = byte_range::partial;
  result.first = first;
  result.last = std::min(last, length - 1);
  return result;
}

std::string content_range_text(const byte_range& range, std::uint64_t length) {
  switch (range.kind) {
    case byte_range::partial:
      return "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" + std::to_string(length);
    case byte_range::unsatisfiable:
      return "bytes */" + std::to_string(length);
    default:
      return {};
  }
}
