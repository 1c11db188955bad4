#include "gui/desk/fund_dates.h"

#include <cstring>

#include "platform/program_path.h"
#include "platform/regular_file.h"
#include "support/user_name.h"

namespace {

// Twelve bytes a point: a curve this long is no account's.
constexpr std::size_t max_fund_dates_bytes = 64 << 20;

}  // namespace

std::string fund_dates_path(const std::string& user) {
  if (!is_valid_user_name(user)) return std::string();
  return platform::program_dir() + "data/qxdates_" + user + ".db";
}

std::vector<fund_date_record> read_fund_dates(const std::string& user) {
  std::vector<fund_date_record> records;
  const std::string path = fund_dates_path(user);
  if (path.empty()) return records;
  std::string bytes;
  if (platform::read_regular_file(path, max_fund_dates_bytes, &bytes) != platform::regular_read::done) return records;
  records.resize(bytes.size() / sizeof(fund_date_record));
  if (!records.empty()) std::memcpy(records.data(), bytes.data(), records.size() * sizeof(fund_date_record));
  return records;
}
