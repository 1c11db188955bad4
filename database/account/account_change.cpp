#include "database/account/account_change.h"

#include <string>

#include "database/account/account_notices.h"
#include "database/module_state.h"
#include "platform/clock.h"
#include "platform/debug_trace.h"
#include "database/account/file_error_text.h"

namespace {

constexpr std::uint64_t retry_interval_ms = 5000;

// Caller holds orders_lock.
account_memory memory_now() {
  database_module_state& m = the_module();
  account_memory a;
  a.settings = m.settings;
  a.costs = m.costs;
  a.orders = m.pending_orders.all();
  a.day_start_index = m.day_start_index.load();
  a.t_plus_one_fixed_for = m.t_plus_one_fixed_for;
  a.t_plus_one_in_force = m.t_plus_one_in_force;
  a.calendar_index = m.calendar.index.load();
  return a;
}

// Caller holds orders_lock.
void take_memory(const account_memory& a) {
  database_module_state& m = the_module();
  m.settings = a.settings;
  m.costs = a.costs;
  m.pending_orders = a.orders;  // counted as a change: the matching pass groups afresh
  m.day_start_index = a.day_start_index;
  m.t_plus_one_fixed_for = a.t_plus_one_fixed_for;
  m.t_plus_one_in_force = a.t_plus_one_in_force;
  m.calendar.index = a.calendar_index;
}

std::string failure_text(const std::string& file, int error) {
  return "账户文件 " + file + " 写入失败: " + file_error_text(error) +
         "。账户暂停变动 (交易模式下复盘时钟停止, 委托保持不变), 每 5 秒及下一条命令时重试";
}

}  // namespace

account_change::account_change() {
  database_module_state& m = the_module();
  m.orders_lock.lock();  // held by the caller already; kept until the change ends
  no_fetch_.emplace();
  outermost_ = m.change_depth++ == 0;
  if (outermost_) before_ = memory_now();
  m.store.begin_change();
}

account_change::~account_change() {
  commit();
}

bool account_change::commit() {
  if (ended_) return !the_module().store.write_awaiting();
  ended_ = true;
  database_module_state& m = the_module();
  const bool was_awaiting = m.store.write_awaiting();
  std::string file;
  const int error = m.store.end_change(&file);
  --m.change_depth;
  bool written = error == 0;
  if (outermost_ && !written) {
    if (!was_awaiting) {
      m.memory_after_write = memory_now();
      m.write_tried_ms = platform::tick_count_ms();
      m.write_message = failure_text(file, error);
      platform::debug_trace("[database] account change not written: %s", file.c_str());
      account_notices::post("提示", m.write_message);
    }
    take_memory(before_);
  }
  if (!outermost_ && was_awaiting) written = false;
  no_fetch_.reset();
  m.orders_lock.unlock();
  return written;
}

bool account_write_awaiting() { return the_module().store.write_awaiting(); }

bool retry_account_write(bool now) {
  database_module_state& m = the_module();
  if (!m.store.write_awaiting()) return false;  // without a lock: the clock asks at every step
  platform::recursive_guard guard(m.orders_lock);
  if (!m.store.write_awaiting()) return false;
  const std::uint64_t tick = platform::tick_count_ms();
  if (!now && tick - m.write_tried_ms < retry_interval_ms) return true;
  m.write_tried_ms = tick;
  std::string file;
  const int error = m.store.retry_awaiting_write(&file);
  if (error != 0) {
    m.write_message = failure_text(file, error);
    return true;
  }
  if (m.memory_after_write) take_memory(*m.memory_after_write);
  m.memory_after_write.reset();
  m.write_message.clear();
  account_notices::post("提示", "账户文件已写入, 账户恢复正常");
  return false;
}

std::string account_write_message() {
  database_module_state& m = the_module();
  platform::recursive_guard guard(m.orders_lock);
  return m.store.write_awaiting() ? m.write_message : std::string();
}
