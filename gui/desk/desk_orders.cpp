// The desk's orders of the day: the list every front end numbers and shows,
// the cancellation of one of them and of all, and what the desk asks of the
// database's table before it calls an appended slot.
#include <algorithm>

#include "database/database_interface.h"
#include "gui/desk/desk.h"
#include "gui/desk/desk_text.h"

namespace {

// The fields of an order that never change once it is placed.
bool same_order(const order_record& a, const order_record& b) {
  return a.placed_at == b.placed_at && a.code == b.code && a.side == b.side && a.limit == b.limit &&
         a.volume == b.volume;
}

bool trade_of(const order_record& o, const trade_record& t) {
  return t.code == o.code && t.side == o.side && t.volume == o.volume && !(t.filled_at < o.placed_at);
}

}  // namespace

bool desk::database_has(int slot) {
  database_interface* db = database();
  return db && db->on_message(MSG_DATABASE_SLOT_COUNT, 0) > slot;
}

int desk::account_state_of(database_interface* db, char* reason, int size) {
  if (reason && size > 0) reason[0] = '\0';
  if (!db) return ACCOUNT_NO_USER;
  if (database_has(36)) return db->get_account_state(reason, size);
  // A database without the slot has no account of its own to refuse: the
  // signed-in user's is there to work on.
  return signed_in() ? ACCOUNT_OPEN : ACCOUNT_NO_USER;
}

std::string desk::status_text(order_status s) {
  switch (s) {
    case order_status::pending:
      return "未成交";
    case order_status::filled:
      return "已成交";
    case order_status::cancelled:
      return "已撤单";
  }
  return {};
}

// Caller holds day_orders_lock_. The pending orders are read before the
// trades: an order that fills in between is then among the trades.
void desk::follow_day_orders() {
  std::string user;
  if (!signed_in(&user) || account_refusal(account_need::usable).size()) {
    day_orders_.clear();
    day_orders_user_.clear();
    day_orders_day_ = 0;
    return;
  }
  const std::uint32_t day = replay_moment().date_key();
  const std::vector<order_record> pending = pending_orders();
  const std::vector<trade_record> trades = todays_trades();
  std::vector<bool> trade_used(trades.size(), false);
  if (user != day_orders_user_ || day != day_orders_day_) {
    // Another user or day, or a desk that starts anew: the fills of the
    // day and what is still pending, in the order they came.
    day_orders_user_ = user;
    day_orders_day_ = day;
    day_orders_.clear();
    for (const trade_record& t : trades) {
      if (t.side != ORDER_SIDE_BUY && t.side != ORDER_SIDE_SELL) continue;
      day_order d;
      d.order.code = t.code;
      d.order.side = t.side;
      d.order.limit = t.fill_price;
      d.order.volume = t.volume;
      d.status = order_status::filled;
      d.fill_price = t.fill_price;
      d.filled_at = t.filled_at;
      day_orders_.push_back(d);
    }
    std::fill(trade_used.begin(), trade_used.end(), true);
  } else {
    for (const day_order& d : day_orders_) {
      if (d.status != order_status::filled) continue;
      for (std::size_t i = 0; i < trades.size(); ++i)
        if (!trade_used[i] && trades[i].filled_at == d.filled_at && trades[i].code == d.order.code &&
            trades[i].volume == d.order.volume && trades[i].side == d.order.side) {
          trade_used[i] = true;
          break;
        }
    }
  }
  std::vector<bool> pending_seen(pending.size(), false);
  for (day_order& d : day_orders_) {
    if (d.status != order_status::pending) continue;
    bool still = false;
    for (std::size_t i = 0; i < pending.size() && !still; ++i)
      if (!pending_seen[i] && same_order(pending[i], d.order)) still = pending_seen[i] = true;
    if (still) continue;
    // Gone: filled when a trade of the day is its own, else cancelled (by
    // the day's end, or by another program).
    d.status = order_status::cancelled;
    for (std::size_t i = 0; i < trades.size(); ++i)
      if (!trade_used[i] && trade_of(d.order, trades[i])) {
        trade_used[i] = true;
        d.status = order_status::filled;
        d.fill_price = trades[i].fill_price;
        d.filled_at = trades[i].filled_at;
        break;
      }
  }
  // Pending orders the list does not hold yet (after a restart).
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (pending_seen[i]) continue;
    day_order d;
    d.order = pending[i];
    day_orders_.push_back(d);
  }
  for (std::size_t i = 0; i < day_orders_.size(); ++i) day_orders_[i].number = int(i) + 1;
}

std::vector<desk::day_order> desk::day_orders() {
  std::lock_guard<std::mutex> guard(day_orders_lock_);
  follow_day_orders();
  return day_orders_;
}

void desk::note_placed(const order_record& o) {
  std::lock_guard<std::mutex> guard(day_orders_lock_);
  follow_day_orders();  // a list of another day or user goes first
  for (const day_order& d : day_orders_)
    if (same_order(d.order, o)) return;  // taken in as pending
  // Filled (or gone) before the look: it is the day's all the same.
  day_order d;
  d.order = o;
  day_orders_.push_back(d);
  follow_day_orders();
}

void desk::note_cancelled(const std::vector<order_record>& orders) {
  std::lock_guard<std::mutex> guard(day_orders_lock_);
  std::vector<bool> done(orders.size(), false);
  for (day_order& d : day_orders_) {
    if (d.status != order_status::pending) continue;
    for (std::size_t i = 0; i < orders.size(); ++i)
      if (!done[i] && same_order(orders[i], d.order)) {
        done[i] = true;
        d.status = order_status::cancelled;
        break;
      }
  }
  follow_day_orders();
}

desk_result desk::cancel_order(int number, const confirmer& confirm, std::vector<order_record>* taken) {
  taken->clear();
  std::string why = account_refusal(account_need::usable);
  if (!why.empty()) return desk_result::refused(why);
  const std::vector<day_order> list = day_orders();
  if (number < 1 || number > int(list.size())) return desk_result::refused("没有第 " + std::to_string(number) + " 笔委托");
  const day_order& d = list[std::size_t(number) - 1];
  if (d.status != order_status::pending)
    return desk_result::refused("第 " + std::to_string(number) + " 笔委托" + status_text(d.status) + ", 不能撤单");
  const std::vector<order_record> orders = pending_orders();
  std::size_t at = orders.size();
  for (std::size_t i = 0; i < orders.size() && at == orders.size(); ++i)
    if (same_order(orders[i], d.order)) at = i;
  if (at == orders.size()) return desk_result::refused("撤单未成功: 这笔委托已不在未成交之列");
  order_record o = orders[at];
  database_interface* db = database();
  if (database_has(40)) {
    if (!db->cancel_pending_order(int(at), &o)) return desk_result::refused("撤单未成功");
    taken->push_back(o);
  } else {
    // This database cancels by placement second: every order placed in the
    // same replay second goes. Say which, and ask when that is more than
    // the one named.
    for (const order_record& p : orders)
      if (p.placed_at == o.placed_at) taken->push_back(p);
    if (taken->size() > 1) {
      std::vector<std::string> lines{"同一秒 (" + moment_text(o.placed_at) + ") 委托的 " +
                                     std::to_string(taken->size()) + " 笔将一起撤销:"};
      for (const order_record& p : *taken) lines.push_back("  " + order_text(p));
      lines.push_back("确认请输入 yes:");
      if (!confirm || !confirm(lines)) {
        taken->clear();
        return desk_result::refused("未撤单");
      }
    }
    if (!db->submit_order(&o, ORDER_ACTION_CANCEL)) {
      taken->clear();
      return desk_result::refused("撤单未成功");
    }
  }
  note_cancelled(*taken);
  announce(desk_event_kind::account);
  return desk_result::done();
}

desk_result desk::cancel_all(const confirmer& confirm, std::vector<order_record>* taken) {
  taken->clear();
  std::string why = account_refusal(account_need::usable);
  if (!why.empty()) return desk_result::refused(why);
  const std::vector<order_record> orders = pending_orders();
  if (orders.empty()) return desk_result::refused("没有未成交的委托");
  std::vector<std::string> lines{"撤销全部 " + std::to_string(orders.size()) + " 笔未成交的委托:"};
  for (const order_record& p : orders) lines.push_back("  " + order_text(p));
  lines.push_back("确认请输入 yes:");
  if (!confirm || !confirm(lines)) return desk_result::refused("未撤单");
  database_interface* db = database();
  if (database_has(40)) {
    // One change of the account: all go, or none.
    if (!db->cancel_pending_order(-1, nullptr)) return desk_result::refused("撤单未成功");
    *taken = orders;
  } else {
    // Second by second, each its own change.
    for (const order_record& p : orders) {
      bool gone = false;
      for (const order_record& t : *taken) gone = gone || t.placed_at == p.placed_at;
      if (gone) continue;
      order_record o = p;
      if (!db->submit_order(&o, ORDER_ACTION_CANCEL)) continue;
      for (const order_record& q : orders)
        if (q.placed_at == p.placed_at) taken->push_back(q);
    }
    if (taken->empty()) return desk_result::refused("撤单未成功");
  }
  note_cancelled(*taken);
  announce(desk_event_kind::account);
  return desk_result::done();
}
