#include "database/account/account_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "database/account/record_file.h"
#include "platform/program_path.h"
#include "support/user_name.h"

account_store::account_store(std::string data_dir) : data_dir_(std::move(data_dir)) {}

void account_store::set_user(const std::string& name) {
  std::lock_guard<std::mutex> guard(user_lock_);
  user_ = name;
}

std::string account_store::user() const {
  std::lock_guard<std::mutex> guard(user_lock_);
  return user_;
}

std::string account_store::file_path(const char* kind) const { return file_path_of(user(), kind); }

std::string account_store::file_path_of(const std::string& name, const char* kind) const {
  if (!is_valid_user_name(name)) return std::string();
  std::string dir = data_dir_.empty() ? platform::program_dir() + "data/" : data_dir_;
  return dir + kind + "_" + name + ".db";
}

bool account_store::write_settings(const account_settings& settings) {
  platform::recursive_guard guard(store_lock_);
  std::string path = file_path("setting");
  return !path.empty() && record_file::replace(path, &settings, sizeof settings);
}

bool account_store::read_settings(account_settings* out) {
  platform::recursive_guard guard(store_lock_);
  std::string path = file_path("setting");
  std::vector<account_settings> records;
  if (path.empty() || !record_file::read_records(path, &records) || records.empty()) return false;
  *out = records.front();
  return true;
}

bool account_store::write_orders(const std::vector<order_record>& orders) {
  std::string path = file_path("oders");
  return !path.empty() && record_file::replace_records(path, orders);
}

bool account_store::read_orders(std::vector<order_record>* out) {
  std::string path = file_path("oders");
  std::vector<order_record> records;
  if (path.empty() || !record_file::read_records(path, &records)) return false;
  for (order_record& r : records) {
    r.commission = 0;
    r.stamp_tax = 0;
    out->push_back(r);
  }
  return true;
}

bool account_store::write_positions(const std::vector<position_record>& positions) {
  std::string path = file_path("stock");
  return !path.empty() && record_file::replace_records(path, positions);
}

bool account_store::read_positions(std::vector<position_record>* out, const account_settings& in_memory) {
  account_settings settings = in_memory;
  read_settings(&settings);  // the file is the state of record; memory when it cannot be read
  return read_positions(out, settings.t_plus_one == 1);
}

bool account_store::read_positions(std::vector<position_record>* out, bool t_plus_one) {
  std::string path = file_path("stock");
  std::vector<position_record> positions;
  if (path.empty() || !record_file::read_records(path, &positions)) return false;

  std::vector<order_record> orders;
  read_orders(&orders);
  std::map<std::int32_t, std::int64_t> reserved;  // code -> shares in pending sells
  for (const order_record& o : orders)
    if (o.side == ORDER_SIDE_SELL) reserved[std::int32_t{o.code}] += o.volume;

  // Today's buys, which under T+1 cannot be sold before the next day: at
  // most the shares held (a switch changed during the day and read back
  // after a restart could otherwise count shares bought and sold under T+0).
  std::map<std::int32_t, std::int64_t> bought_today;
  if (t_plus_one) {
    std::vector<trade_record> today;
    read_today_trades(&today);
    for (const trade_record& t : today)
      if (t.side == ORDER_SIDE_BUY) bought_today[std::int32_t{t.code}] += t.volume;
  }

  for (position_record& p : positions) {
    const std::int32_t code = p.code;  // packed field: copied before a reference binds to it
    const std::int64_t total = p.total_volume < 0 ? 0 : p.total_volume;
    const std::int64_t held = std::clamp<std::int64_t>(bought_today[code], 0, total);
    const std::int64_t available = std::clamp<std::int64_t>(total - reserved[code] - held, 0, total);
    p.available_volume = static_cast<std::int32_t>(available);
  }
  out->swap(positions);
  return true;
}

bool account_store::append_history(const trade_record& trade) {
  std::string path = file_path("histrade");
  return !path.empty() && record_file::append(path, &trade, sizeof trade);
}

bool account_store::read_history(std::uint32_t from, std::uint32_t to, std::vector<trade_record>* out) {
  std::string path = file_path("histrade");
  std::vector<trade_record> records;
  if (path.empty() || !record_file::read_records(path, &records)) return false;
  for (const trade_record& r : records)
    if (from <= r.trade_date && r.trade_date <= to) out->push_back(r);
  return true;
}

bool account_store::delete_history(std::uint32_t from, std::uint32_t to) {
  std::string path = file_path("histrade");
  std::vector<trade_record> records;
  if (path.empty() || !record_file::read_records(path, &records)) return false;
  std::vector<trade_record> kept;
  for (const trade_record& r : records)
    if (r.trade_date < from || r.trade_date > to) kept.push_back(r);
  return record_file::replace_records(path, kept);
}

bool account_store::append_today_trade(const trade_record& trade) {
  std::string path = file_path("todaytrade");
  return !path.empty() && record_file::append(path, &trade, sizeof trade);
}

bool account_store::write_today_trades(const std::vector<trade_record>& trades) {
  std::string path = file_path("todaytrade");
  return !path.empty() && record_file::replace_records(path, trades);
}

bool account_store::read_today_trades(std::vector<trade_record>* out) {
  std::string path = file_path("todaytrade");
  std::vector<trade_record> records;
  if (path.empty() || !record_file::read_records(path, &records)) return false;
  out->swap(records);
  return true;
}

void account_store::append_fund_point(std::int64_t total_assets) {
  std::string path = file_path("moneyqx");
  fund_point point{total_assets};
  if (!path.empty()) record_file::append(path, &point, sizeof point);
}

int account_store::read_fund_curve(fund_point* buffer) {
  std::string path = file_path("moneyqx");
  if (!buffer) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_size / sizeof(fund_point)) : 0;
  }
  std::vector<fund_point> points;
  if (path.empty() || !record_file::read_records(path, &points)) return 0;
  if (buffer && !points.empty()) std::memcpy(buffer, points.data(), points.size() * sizeof(fund_point));
  return static_cast<int>(points.size());
}

int account_store::read_fund_curve(fund_point* buffer, int capacity) {
  std::string path = file_path("moneyqx");
  std::vector<fund_point> points;
  if (!buffer || capacity <= 0 || path.empty() || !record_file::read_records(path, &points)) return 0;
  const std::size_t n = std::min(points.size(), std::size_t(capacity));
  std::memcpy(buffer, points.data(), n * sizeof(fund_point));
  return static_cast<int>(n);
}

void account_store::delete_fund_curve() {
  std::string path = file_path("moneyqx");
  if (!path.empty()) unlink(path.c_str());
}

bool account_store::write_moment(const account_moment& moment) {
  std::string path = file_path("moment");
  return !path.empty() && record_file::replace(path, &moment, sizeof moment);
}

bool account_store::read_moment(account_moment* out) {
  std::string path = file_path("moment");
  std::vector<unsigned char> bytes;
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != sizeof(account_moment))
    return false;
  if (!record_file::read_all(path, sizeof(account_moment), &bytes) || bytes.size() != sizeof(account_moment))
    return false;
  std::memcpy(out, bytes.data(), sizeof *out);
  return true;
}

void account_store::delete_moment() {
  std::string path = file_path("moment");
  if (!path.empty()) unlink(path.c_str());
}
