#include "gui/desk/fund_dates.h"

#include <fcntl.h>
#include <unistd.h>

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

bool append_fund_date(const std::string& user, const fund_date_record& record) {
  const std::string path = fund_dates_path(user);
  if (path.empty()) return false;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // A record torn by a crash is cut off, so that the next one lines up.
  const off_t size = lseek(fd, 0, SEEK_END);
  if (size > 0 && size % off_t(sizeof record) != 0 && ftruncate(fd, size - size % off_t(sizeof record)) != 0) {
    close(fd);
    return false;
  }
  const bool written = write(fd, &record, sizeof record) == ssize_t(sizeof record);
  close(fd);
  return written;
}

void delete_fund_dates(const std::string& user) {
  const std::string path = fund_dates_path(user);
  if (!path.empty()) unlink(path.c_str());
}
