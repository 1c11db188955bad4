#include "database/market_data/market_file_readers.h"

#include "support/packed_file.h"

namespace {

template <class R>
bool read_records(const std::string& path, std::vector<R>* out) {
  std::vector<std::uint8_t> content;
  const bool ok = read_packed_file(path, &content);
  *out = ok ? records_of<R>(content) : std::vector<R>();
  return ok;
}

}  // namespace

bool read_ex_file(const std::string& path, std::vector<ex_record>* out) { return read_records(path, out); }
bool read_gb_file(const std::string& path, std::vector<gb_record>* out) { return read_records(path, out); }
bool read_calendar_file(const std::string& path, std::vector<day_date>* out) { return read_records(path, out); }
bool read_date_limit_file(const std::string& path, std::vector<date_limit_record>* out) {
  return read_records(path, out);
}
