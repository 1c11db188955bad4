#include "database/account/account_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

#include "database/account/account_files.h"
#include "database/account/account_journal.h"
#include "database/account/record_file.h"
#include "platform/durable_file.h"
#include "platform/files.h"
#include "platform/program_path.h"
#include "platform/regular_file.h"
#include "support/user_name.h"

namespace files = account_files;

namespace {

// A journal holds one change of small files; beyond this it is none of ours.
constexpr std::size_t max_journal_bytes = 256u << 20;

}  // namespace

account_store::account_store(std::string data_dir) : data_dir_(std::move(data_dir)) {}

void account_store::set_user(const std::string& name) {
  platform::recursive_guard guard(store_lock_);
  {
    std::lock_guard<std::mutex> user_guard(user_lock_);
    user_ = name;
  }
  // Another account's change: what it left in its journal is redone when
  // that account is restored.
  change_.clear();
  change_order_.clear();
  depth_ = 0;
  forget_awaiting();
}

void account_store::forget_awaiting() {
  awaiting_ = false;
  awaiting_flag_ = false;
  awaiting_ops_.clear();
  before_.clear();
  awaiting_file_.clear();
  awaiting_error_ = 0;
}

std::string account_store::user() const {
  std::lock_guard<std::mutex> guard(user_lock_);
  return user_;
}

std::string account_store::file_path(const char* kind) const { return file_path_of(user(), kind); }

std::string account_store::data_directory() const {
  return data_dir_.empty() ? platform::program_dir() + "data/" : data_dir_;
}

std::string account_store::file_path_of(const std::string& name, const char* kind) const {
  if (!is_valid_user_name(name)) return std::string();
  return data_directory() + kind + "_" + name + ".db";
}

std::string account_store::file_name(const std::string& kind) const { return kind + "_" + user() + ".db"; }

// ---- reads and writes through the open change -------------------------

std::optional<std::string> account_store::load_unchanged(const std::string& kind, std::size_t record_size) {
  if (awaiting_) {
    auto before = before_.find(kind);
    if (before != before_.end()) {
      const before_file& b = before->second;
      if (!b.exists) return std::nullopt;
      if (!b.prefix_of_disk) return b.content;
      std::vector<unsigned char> bytes;
      const std::string path = file_path(kind.c_str());
      if (!record_file::read_all(path, 1, &bytes)) return std::string();
      bytes.resize(std::min<std::size_t>(bytes.size(), std::size_t(b.keep)));
      return std::string(bytes.begin(), bytes.end());
    }
  }
  const std::string path = file_path(kind.c_str());
  std::vector<unsigned char> bytes;
  if (path.empty() || !record_file::read_all(path, record_size, &bytes)) return std::nullopt;
  return std::string(bytes.begin(), bytes.end());
}

std::optional<std::string> account_store::load(const char* kind, std::size_t record_size) {
  if (file_path(kind).empty()) return std::nullopt;
  auto kept = change_.find(kind);
  std::optional<std::string> bytes;
  if (kept == change_.end()) {
    bytes = load_unchanged(kind, record_size);
  } else if (kept->second.removed) {
    bytes = std::nullopt;
  } else if (kept->second.replaced) {
    bytes = kept->second.content;
  } else {
    bytes = load_unchanged(kind, record_size);
    if (!bytes) bytes = std::string();
    bytes->resize(std::min<std::size_t>(bytes->size(), std::size_t(kept->second.keep)));
    *bytes += kept->second.content;
  }
  if (bytes) bytes->resize(bytes->size() / record_size * record_size);
  return bytes;
}

bool account_store::finish_implicit(bool started) {
  if (!started) return true;
  return end_change() == 0;
}

bool account_store::put(const char* kind, const void* data, std::size_t size) {
  platform::recursive_guard guard(store_lock_);
  if (file_path(kind).empty()) return false;
  const bool implicit = depth_ == 0;
  if (implicit) begin_change();
  kept_file& k = change_[kind];
  if (std::find(change_order_.begin(), change_order_.end(), kind) == change_order_.end()) change_order_.push_back(kind);
  k = kept_file{};
  k.replaced = true;
  k.content.assign(static_cast<const char*>(data), size);
  return finish_implicit(implicit);
}

bool account_store::add(const char* kind, const void* data, std::size_t size, std::size_t record_size) {
  platform::recursive_guard guard(store_lock_);
  if (file_path(kind).empty()) return false;
  const bool implicit = depth_ == 0;
  if (implicit) begin_change();
  auto found = change_.find(kind);
  if (found == change_.end()) {
    kept_file k;
    k.appended = true;
    // A record torn by a crash before is cut off, so that the new one lines up.
    const std::optional<std::string> now = load_unchanged(kind, record_size);
    k.keep = now ? now->size() / record_size * record_size : 0;
    found = change_.emplace(kind, std::move(k)).first;
    change_order_.push_back(kind);
  } else if (found->second.removed) {
    found->second = kept_file{};
    found->second.replaced = true;
  }
  found->second.content.append(static_cast<const char*>(data), size);
  return finish_implicit(implicit);
}

bool account_store::remove(const char* kind) {
  platform::recursive_guard guard(store_lock_);
  if (file_path(kind).empty()) return false;
  const bool implicit = depth_ == 0;
  if (implicit) begin_change();
  if (std::find(change_order_.begin(), change_order_.end(), kind) == change_order_.end()) change_order_.push_back(kind);
  change_[kind] = kept_file{};
  change_[kind].removed = true;
  return finish_implicit(implicit);
}

// ---- changes ----------------------------------------------------------

void account_store::begin_change() {
  platform::recursive_guard guard(store_lock_);
  ++depth_;
}

bool account_store::change_open() const {
  platform::recursive_guard guard(store_lock_);
  return depth_ > 0;
}

// One whole-file replacement or removal is atomic by itself; anything more
// (several files, or records appended, which a crash could cut) needs the
// journal.
bool account_store::needs_journal(const std::vector<journal_op>& ops) {
  return ops.size() > 1 || (ops.size() == 1 && ops.front().kind == journal_op_kind::append);
}

int account_store::write_ops(const std::vector<journal_op>& ops, std::string* failed_file) {
  const bool journaled = needs_journal(ops);
  const std::string journal = file_path(files::journal);
  if (journaled) {
    const std::string intent = encode_journal(ops);
    if (const int e = platform::replace_file_checked(journal, intent.data(), intent.size())) {
      *failed_file = file_name(files::journal);
      return e;
    }
  }
  for (const journal_op& op : ops) {
    if (const int e = apply_journal_op(op, file_path(op.file.c_str()))) {
      *failed_file = file_name(op.file);
      return e;
    }
  }
  if (journaled) {
    if (const int e = platform::remove_file_durably(journal)) {
      *failed_file = file_name(files::journal);
      return e;
    }
  }
  return 0;
}

int account_store::end_change(std::string* failed_file) {
  platform::recursive_guard guard(store_lock_);
  if (depth_ == 0) return 0;
  if (--depth_ > 0) return 0;
  std::map<std::string, kept_file> change;
  std::vector<std::string> order;
  change.swap(change_);
  order.swap(change_order_);
  if (order.empty()) return 0;
  if (awaiting_) {
    // Nothing changes until the awaiting change is on disk.
    if (failed_file) *failed_file = awaiting_file_;
    return awaiting_error_;
  }

  std::vector<journal_op> ops;
  for (const std::string& kind : order) {
    kept_file& k = change[kind];
    journal_op op;
    op.file = kind;
    op.kind = k.appended  ? journal_op_kind::append
              : k.removed ? journal_op_kind::remove
                          : journal_op_kind::replace;
    op.keep = k.keep;
    op.data = std::move(k.content);
    ops.push_back(std::move(op));
  }
  // What the reads show should the change fail half-written: the content
  // before it. Only a journaled change can be half-written; a single
  // replacement that fails leaves its file as it was.
  std::map<std::string, before_file> before;
  if (needs_journal(ops)) {
    for (const journal_op& op : ops) {
      before_file b;
      if (op.kind == journal_op_kind::append) {
        b.exists = true;
        b.prefix_of_disk = true;
        b.keep = op.keep;
      } else {
        std::optional<std::string> now = load_unchanged(op.file, 1);
        b.exists = now.has_value();
        if (now) b.content = std::move(*now);
      }
      before.emplace(op.file, std::move(b));
    }
  }
  std::string failed;
  const int error = write_ops(ops, &failed);
  if (error == 0) return 0;
  awaiting_ = true;
  awaiting_flag_ = true;
  awaiting_ops_ = std::move(ops);
  before_ = std::move(before);
  awaiting_file_ = failed;
  awaiting_error_ = error;
  if (failed_file) *failed_file = failed;
  return error;
}

bool account_store::write_awaiting() const { return awaiting_flag_.load(); }

int account_store::awaiting_error(std::string* failed_file) const {
  platform::recursive_guard guard(store_lock_);
  if (!awaiting_) return 0;
  if (failed_file) *failed_file = awaiting_file_;
  return awaiting_error_;
}

int account_store::retry_awaiting_write(std::string* failed_file) {
  platform::recursive_guard guard(store_lock_);
  if (!awaiting_) return 0;
  std::string failed;
  const int error = write_ops(awaiting_ops_, &failed);
  if (error != 0) {
    awaiting_file_ = failed;
    awaiting_error_ = error;
    if (failed_file) *failed_file = failed;
    return error;
  }
  forget_awaiting();
  return 0;
}

account_store::recovery account_store::recover_journal(int* error, std::string* failed_file) {
  platform::recursive_guard guard(store_lock_);
  const std::string path = file_path(files::journal);
  if (path.empty()) return recovery::none;
  std::string bytes;
  // Something other than a plain file under the name is no intent of ours;
  // the check of the account's files refuses it by name.
  if (platform::read_regular_file(path, max_journal_bytes, &bytes) != platform::regular_read::done)
    return recovery::none;
  std::vector<journal_op> ops;
  if (!decode_journal(bytes, &ops)) {
    const int e = platform::remove_file_durably(path);
    if (e != 0) {
      if (error) *error = e;
      if (failed_file) *failed_file = file_name(files::journal);
      return recovery::failed;
    }
    return recovery::dropped;
  }
  for (const journal_op& op : ops) {
    if (const int e = apply_journal_op(op, file_path(op.file.c_str()))) {
      if (error) *error = e;
      if (failed_file) *failed_file = file_name(op.file);
      return recovery::failed;
    }
  }
  if (const int e = platform::remove_file_durably(path)) {
    if (error) *error = e;
    if (failed_file) *failed_file = file_name(files::journal);
    return recovery::failed;
  }
  return recovery::completed;
}

// ---- the files ----------------------------------------------------------

bool account_store::write_settings(const account_settings& settings) {
  return put(files::settings, &settings, sizeof settings);
}

bool account_store::read_settings(account_settings* out) {
  platform::recursive_guard guard(store_lock_);
  std::vector<account_settings> records;
  if (!load_records(files::settings, &records) || records.empty()) return false;
  *out = records.front();
  return true;
}

bool account_store::write_orders(const std::vector<order_record>& orders) {
  platform::recursive_guard guard(store_lock_);
  return put_records(files::orders, orders);
}

bool account_store::read_orders(std::vector<order_record>* out) {
  platform::recursive_guard guard(store_lock_);
  std::vector<order_record> records;
  if (!load_records(files::orders, &records)) return false;
  for (order_record& r : records) {
    r.commission = 0;
    r.stamp_tax = 0;
    out->push_back(r);
  }
  return true;
}

bool account_store::write_positions(const std::vector<position_record>& positions) {
  platform::recursive_guard guard(store_lock_);
  return put_records(files::positions, positions);
}

bool account_store::read_positions(std::vector<position_record>* out, const account_settings& in_memory) {
  account_settings settings = in_memory;
  read_settings(&settings);  // the file is the state of record; memory when it cannot be read
  return read_positions(out, settings.t_plus_one == 1);
}

bool account_store::read_positions(std::vector<position_record>* out, bool t_plus_one) {
  platform::recursive_guard guard(store_lock_);
  std::vector<position_record> positions;
  if (!load_records(files::positions, &positions)) return false;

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

bool account_store::append_history(const trade_record& trade, std::int32_t transfer_fee) {
  platform::recursive_guard guard(store_lock_);
  const bool implicit = depth_ == 0;
  if (implicit) begin_change();  // the trade and its fee: one change
  const std::optional<std::string> fees = load(files::fees, sizeof(fee_record));
  const std::uint32_t before = history_count();
  bool ok = add(files::history, &trade, sizeof trade, sizeof trade);
  if (fees || transfer_fee != 0) {
    std::size_t have = fees ? fees->size() / sizeof(fee_record) : 0;
    std::string records;
    for (; have < before; ++have) records.append(sizeof(fee_record), '\0');  // trades of no fee
    const fee_record fee{transfer_fee};
    records.append(reinterpret_cast<const char*>(&fee), sizeof fee);
    ok = add(files::fees, records.data(), records.size(), sizeof(fee_record)) && ok;
  }
  return finish_implicit(implicit) && ok;
}

bool account_store::read_history_fees(std::vector<std::int32_t>* out) {
  platform::recursive_guard guard(store_lock_);
  const std::uint32_t count = history_count();
  std::vector<fee_record> fees;
  const std::optional<std::string> bytes = load(files::fees, sizeof(fee_record));
  if (bytes) load_records(files::fees, &fees);
  std::vector<std::int32_t> result(count, 0);
  for (std::size_t i = 0; i < fees.size() && i < result.size(); ++i) result[i] = fees[i].transfer_fee;
  out->swap(result);
  return true;
}

bool account_store::write_costs(const cost_settings& costs) { return put(files::costs, &costs, sizeof costs); }

bool account_store::read_costs(cost_settings* out) {
  platform::recursive_guard guard(store_lock_);
  *out = no_broker_costs;
  const std::optional<std::string> bytes = load(files::costs, sizeof(cost_settings));
  if (!bytes || bytes->size() != sizeof(cost_settings)) return bytes.has_value();
  __builtin_memcpy(out, bytes->data(), sizeof *out);
  return true;
}

bool account_store::read_history(std::uint32_t from, std::uint32_t to, std::vector<trade_record>* out) {
  platform::recursive_guard guard(store_lock_);
  std::vector<trade_record> records;
  if (!load_records(files::history, &records)) return false;
  for (const trade_record& r : records)
    if (from <= r.trade_date && r.trade_date <= to) out->push_back(r);
  return true;
}

bool account_store::delete_history(std::uint32_t from, std::uint32_t to) {
  platform::recursive_guard guard(store_lock_);
  std::vector<trade_record> records;
  if (!load_records(files::history, &records)) return false;
  std::vector<fee_record> fees;
  const bool has_fees = load(files::fees, sizeof(fee_record)).has_value() && load_records(files::fees, &fees);
  fees.resize(records.size(), fee_record{0});
  std::vector<trade_record> kept;
  std::vector<fee_record> kept_fees;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const trade_record& r = records[i];
    if (r.trade_date >= from && r.trade_date <= to) continue;
    kept.push_back(r);
    kept_fees.push_back(fees[i]);
  }
  const bool implicit = depth_ == 0;
  if (implicit) begin_change();  // the history and its fees: one change
  bool ok = put_records(files::history, kept);
  if (has_fees) ok = put_records(files::fees, kept_fees) && ok;
  return finish_implicit(implicit) && ok;
}

bool account_store::append_today_trade(const trade_record& trade) {
  return add(files::today_trades, &trade, sizeof trade, sizeof trade);
}

bool account_store::write_today_trades(const std::vector<trade_record>& trades) {
  platform::recursive_guard guard(store_lock_);
  return put_records(files::today_trades, trades);
}

bool account_store::read_today_trades(std::vector<trade_record>* out) {
  platform::recursive_guard guard(store_lock_);
  std::vector<trade_record> records;
  if (!load_records(files::today_trades, &records)) return false;
  out->swap(records);
  return true;
}

bool account_store::append_fund_point(std::int64_t total_assets) {
  fund_point point{total_assets};
  return add(files::fund_curve, &point, sizeof point, sizeof point);
}

int account_store::read_fund_curve(fund_point* buffer) {
  platform::recursive_guard guard(store_lock_);
  // The count alone (asked before each copy) from the file's size, unless
  // a change in hand or a waiting one says otherwise.
  const bool as_on_disk = !change_.count(files::fund_curve) && !(awaiting_ && before_.count(files::fund_curve));
  if (!buffer && as_on_disk) {
    struct stat st;
    const std::string path = file_path(files::fund_curve);
    return !path.empty() && stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_size / sizeof(fund_point)) : 0;
  }
  std::vector<fund_point> points;
  if (!load_records(files::fund_curve, &points)) return 0;
  if (buffer && !points.empty()) std::memcpy(buffer, points.data(), points.size() * sizeof(fund_point));
  return static_cast<int>(points.size());
}

int account_store::read_fund_curve(fund_point* buffer, int capacity) {
  platform::recursive_guard guard(store_lock_);
  std::vector<fund_point> points;
  if (!buffer || capacity <= 0 || !load_records(files::fund_curve, &points)) return 0;
  const std::size_t n = std::min(points.size(), std::size_t(capacity));
  std::memcpy(buffer, points.data(), n * sizeof(fund_point));
  return static_cast<int>(n);
}

bool account_store::delete_fund_curve() { return remove(files::fund_curve); }

bool account_store::append_fund_date(const fund_date_record& record) {
  return add(files::fund_dates, &record, sizeof record, sizeof record);
}

bool account_store::read_fund_dates(std::vector<fund_date_record>* out) {
  platform::recursive_guard guard(store_lock_);
  return load_records(files::fund_dates, out);
}

bool account_store::delete_fund_dates() { return remove(files::fund_dates); }

bool account_store::write_moment(const account_moment& moment) { return put(files::moment, &moment, sizeof moment); }

bool account_store::read_moment(account_moment* out) {
  platform::recursive_guard guard(store_lock_);
  // Exactly one record (of this version or the earlier 10-byte one), or it
  // reads as missing (which is not damage).
  std::optional<std::string> bytes = load(files::moment, 1);
  if (!bytes || (bytes->size() != sizeof(account_moment) && bytes->size() != account_moment_size_v1)) return false;
  account_moment record{};
  std::memcpy(&record, bytes->data(), bytes->size());
  if (record.t_plus_one > moment_t_plus_one_unknown) return false;
  *out = record;
  return true;
}

bool account_store::delete_moment() { return remove(files::moment); }

bool account_store::write_period_mark(const period_mark& mark) { return put(files::period, &mark, sizeof mark); }

bool account_store::read_period_mark(period_mark* out) {
  platform::recursive_guard guard(store_lock_);
  std::optional<std::string> bytes = load(files::period, 1);
  if (!bytes || bytes->size() != sizeof(period_mark)) return false;
  std::memcpy(out, bytes->data(), sizeof *out);
  return true;
}

std::uint32_t account_store::history_count() {
  platform::recursive_guard guard(store_lock_);
  const std::optional<std::string> bytes = load(files::history, sizeof(trade_record));
  return bytes ? std::uint32_t(bytes->size() / sizeof(trade_record)) : 0;
}
