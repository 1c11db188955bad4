#include "gui/desk/fund_dates.h"

#include <cstdio>
#include <cstring>

#include "platform/program_path.h"
#include "support/user_name.h"

std::string fund_dates_path(const std::string& user) {
  if (!is_valid_user_name(user)) return std::string();
  return platform::program_dir() + "data/qxdates_" + user + ".db";
}

std::vector<fund_date_record> read_fund_dates(const std::string& user) {
  std::vector<fund_date_record> records;
  const std::string path = fund_dates_path(user);
  if (path.empty()) return records;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return records;
  fund_date_record r{};
  while (std::fread(&r, sizeof r, 1, f) == 1) records.push_back(r);
  std::fclose(f);
  return records;
}
