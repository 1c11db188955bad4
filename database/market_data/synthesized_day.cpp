#include "database/market_data/synthesized_day.h"

#include <cstring>
#include <string>
#include <vector>

#include "database/day_date.h"
#include "database/market_data/data_file_path.h"
#include "support/packed_file.h"

bool day_is_synthesized(const market_data_access& access, date_stamp date, const char* code) {
  std::string local, url;
  if (!data_file_path(date, code, data_kind::syn, access.market, &local, &url)) return false;
  if (!access.fetch || !access.fetch(local, url)) return false;
  std::vector<std::uint8_t> content;
  if (!read_packed_file(local, &content) || content.size() < sizeof(day_date)) return false;
  day_date marked{};
  std::memcpy(&marked, content.data(), sizeof marked);
  return marked == day_date::from_stamp(date);
}
