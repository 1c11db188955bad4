// The desk's modules, its events and the sign-in state.
#include "gui/desk/desk.h"

#include "gui/desk/database_buffer.h"

#include <chrono>
#include <cstring>

#include "database/database_interface.h"
#include "database/fund_point.h"
#include "formula/formula_interface.h"
#include "gui/desk/desk_text.h"
#include "schedule/schedule_interface.h"
#include "signin/signin_interface.h"
#include "signin/stock_entry.h"
#include "signin/user_info.h"
#include "support/user_name.h"

namespace {
// The watcher looks at the clock this often while it plays (a step reaches
// the feed within a few milliseconds) and while it stands; it looks for
// fills and forced sales at most every `trades_interval` while the clock
// moves, and at least every `idle_trades_interval` (an order the database
// filled on its own worker).
constexpr auto playing_look = std::chrono::milliseconds(4);
constexpr auto paused_look = std::chrono::milliseconds(50);
constexpr auto trades_interval = std::chrono::milliseconds(50);
constexpr auto idle_trades_interval = std::chrono::milliseconds(200);
// While stocks are being loaded, how often the files on their way are told.
constexpr auto download_progress_interval = std::chrono::milliseconds(1000);

double wall_clock_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool same_orders(const std::vector<order_record>& a, const std::vector<order_record>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(order_record)) == 0);
}
}  // namespace

desk::desk(host_interface* host)
    : host_(host),
      loads_([this](stock_day* found) { find_stock_day(found); },
             [this](const stock_day& found) { announce_loaded(found); }) {}

desk::~desk() { stop(); }

database_interface* desk::database() {
  return static_cast<database_interface*>(host_->get_module(MODULE_DATABASE));
}
signin* desk::sign_in() { return static_cast<signin*>(host_->get_module(MODULE_SIGNIN)); }
schedule_interface* desk::clock() { return static_cast<schedule_interface*>(host_->get_module(MODULE_SCHEDULE)); }
formula_interface* desk::formula() { return static_cast<formula_interface*>(host_->get_module(MODULE_FORMULA)); }

// --- events ---------------------------------------------------------------

void desk::on_message(int code) {
  desk_event e;
  switch (code) {
    case MSG_DAY_START: {
      const date_stamp day = replay_moment();
      e.kind = desk_event_kind::day_start;
      e.text = "—— 复盘日 " + date_text(day) + " 开盘 ——";
      database_interface* db = database();
      int left = -1;
      if (db && db->get_run_mode() == RUN_MODE_TRADING) {
        left = db->get_remaining_days();
        e.text += " 交易周期剩余 " + std::to_string(left) + " 个交易日";
      }
      {
        // The day and its line in one step for a look: a look in between
        // would take the day as heard of and tell its start's sales first.
        std::lock_guard<std::mutex> guard(poll_lock_);
        started_day_ = day.date_key();
        remaining_at_start_ = left;
        feed_.publish(e);
      }
      announce(desk_event_kind::mode);
      poll();  // the day start's own sales, after its line
      break;
    }
    case MSG_DAY_END: {
      // Fills of the day's last seconds come before the day's end.
      poll();
      e.kind = desk_event_kind::day_end;
      e.text = "—— 复盘日 " + date_key_text(started_day_) + " 收盘 ——";
      feed_.publish(e);
      database_interface* db = database();
      if (db && db->get_run_mode() == RUN_MODE_TRADING) {
        const int count = db->get_fund_curve(nullptr);
        if (count > 0) {
          std::vector<fund_point> points(static_cast<std::size_t>(count) + 1);
          const int got = db->get_fund_curve(points.data());
          if (got > 0 && got <= count) {
            e.text = "资金曲线第 " + std::to_string(got) + " 点: 总资产 " +
                     cents_text(points[std::size_t(got) - 1].total_assets);
            feed_.publish(e);
          }
        }
        // The day that ended was the period's last (or the calendar's):
        // the database has started the next period by now, on its first day.
        remaining_at_start_ = -1;
        account_settings s{};
        const bool new_period = db->get_settings(&s) == 1 && std::int32_t{s.current_day} == std::int32_t{s.period_start_day};
        if (new_period) {
          e.kind = desk_event_kind::period_end;
          e.text = "—— 交易周期结束 ——";
          review_view v;
          std::string why;
          if (review(false, &v, &why)) {
            const std::vector<std::string> lines = review_lines(v, false);
            for (const std::string& line : lines) e.text += "\n" + line;
            // Kept for the front ends that show the review beside the line
            // (the browser desk's period end), before the line goes out.
            std::lock_guard<std::mutex> guard(ended_review_lock_);
            has_ended_review_ = true;
            ended_review_ = v;
            ended_review_lines_ = lines;
          }
          feed_.publish(e);
        }
      }
      announce_day_end_pause();
      announce(desk_event_kind::mode);
      break;
    }
    case MSG_LOGIN:
      announce(desk_event_kind::session);
      break;
    case MSG_SESSION_INVALID: {
      e.kind = desk_event_kind::session_notice;
      e.text = "[会话] 服务器拒绝了当前会话 (可能已在别处登录), 请重新登录";
      feed_.publish(e);
      announce(desk_event_kind::session);
      std::lock_guard<std::mutex> guard(wait_lock_);
      ++rejections_;
      wait_changed_.notify_all();
      break;
    }
    case MSG_SESSION_END:
      e.kind = desk_event_kind::session_notice;
      e.text = "[会话] 会话已结束";
      feed_.publish(e);
      announce(desk_event_kind::session);
      break;
    default:
      break;
  }
}

void desk::announce(desk_event_kind kind) {
  desk_event e;
  e.kind = kind;
  feed_.publish(e);
}

void desk::announce_message_box(const std::string& line) {
  desk_event e;
  e.kind = desk_event_kind::message_box;
  e.text = line;
  feed_.publish(e);
}

void desk::poll() {
  std::lock_guard<std::mutex> guard(poll_lock_);
  announce_trades();
  announce_pause();
}

bool desk::look_at_clock() {
  std::lock_guard<std::mutex> guard(poll_lock_);
  return announce_pause();
}

// Caller holds poll_lock_.
void desk::announce_trades() {
  std::string user;
  database_interface* db = database();
  if (!db || !signed_in(&user)) {
    counted_ = false;
    return;
  }
  char reason[8];
  const int state = account_state_of(db, reason, int(sizeof reason));
  if (state != ACCOUNT_OPEN && state != ACCOUNT_CLOSED) {
    counted_ = false;
    return;
  }
  // The pending orders before the trades: an order that fills in between
  // is then among the orders and its trade among the trades.
  const std::vector<order_record> orders = pending_orders();
  int count = 0;
  trade_record* records = db->get_trade_history(0, 0xFFFFFFFFu, &count);
  const std::vector<trade_record> trades = database_buffer<trade_record>(db, records, count).copy();
  // A new user, or a history that shrank (deleted): count afresh, announce
  // nothing of the past.
  if (!counted_ || user != poll_user_ || trades.size() < seen_trades_) {
    counted_ = true;
    poll_user_ = user;
    seen_trades_ = trades.size();
    known_orders_ = orders;
    looked_orders_ = orders;
    announce(desk_event_kind::account);
    return;
  }
  const bool changed = trades.size() != seen_trades_ || !same_orders(orders, looked_orders_);
  looked_orders_ = orders;
  auto same_order = [](const order_record& a, const order_record& b) {
    return a.placed_at == b.placed_at && a.code == b.code && a.side == b.side && a.volume == b.volume;
  };
  std::vector<order_record> candidates = known_orders_;
  for (const order_record& o : orders) {
    bool known = false;
    for (const order_record& k : candidates) known = known || same_order(k, o);
    if (!known) candidates.push_back(o);
  }
  std::vector<order_record> matched;
  std::size_t told = seen_trades_;
  // A sale the database made at a day's start is told after that day's
  // start: the module hears of the day before this one does. The sale of
  // an ex-rights day carries the previous close as its moment, so the
  // clock's day tells the start apart too.
  const std::uint32_t day = started_day_.load();
  const bool start_unheard = day != 0 && replay_moment().date_key() > day;
  for (std::size_t i = seen_trades_; i < trades.size(); ++i, told = i) {
    const trade_record& t = trades[i];
    if (day != 0 && (start_unheard || t.filled_at.date_key() > day)) break;
    // A trade of an order the person placed, or one the account made alone
    // (the sale of an ex-rights day or at the period's end).
    bool of_an_order = false;
    for (auto it = candidates.begin(); it != candidates.end(); ++it)
      if (it->code == t.code && it->side == t.side && it->volume == t.volume) {
        matched.push_back(*it);
        candidates.erase(it);
        of_an_order = true;
        break;
      }
    desk_event e;
    e.trade = t;
    e.kind = of_an_order ? desk_event_kind::fill : desk_event_kind::forced_sale;
    e.text = std::string(of_an_order ? "[成交] " : "[强制卖出] ") + trade_side_text(t.side) + " " +
             stock_label(code_text(t.code)) + " " + std::to_string(t.volume) + " 股 @ " + price_text(t.fill_price) +
             " 于 " + moment_text(t.filled_at);
    feed_.publish(e);
  }
  const bool all_told = told == trades.size();
  seen_trades_ = told;
  // What is still pending, less what filled in this look. When the look
  // stopped before the last trade (a day not heard of yet), the orders that
  // left the list stay known too: their trades are still to be told, as
  // fills.
  known_orders_.clear();
  for (const order_record& o : all_told ? orders : candidates) {
    bool filled = false;
    for (const order_record& m : matched) filled = filled || same_order(m, o);
    if (!filled) known_orders_.push_back(o);
  }
  if (changed) announce(desk_event_kind::account);
}

// Caller holds poll_lock_. Playing that stopped where it was asked to stop
// (its target reached, or for 15:00 the next day begun) stopped by itself;
// a pause, a seek or a step of the person stops elsewhere. Answers whether
// the clock changed since the last look.
bool desk::announce_pause() {
  replay_clock_state s{};
  if (!clock_state(&s)) return false;
  const bool changed = std::memcmp(&s, &last_state_, sizeof s) != 0;
  if (changed) {
    last_state_ = s;
    desk_event e;
    e.kind = desk_event_kind::clock;  // no line: a front end shows the clock its own way
    e.state = s;
    e.stamp_ms = wall_clock_ms();
    feed_.publish(e);
  }
  if (s.playing) {
    if (!was_playing_) day_end_pause_told_ = false;  // a new play: its pause is still to tell
    was_playing_ = true;
    play_target_ = s.stop_at;
    days_at_play_ = s.days_started;
    return changed;
  }
  const bool at_target = play_target_ >= 0 && (play_target_ == 14400 ? s.days_started != days_at_play_
                                                                      : s.trading_seconds == play_target_);
  const bool told = day_end_pause_told_ && play_target_ == 14400;
  day_end_pause_told_ = false;
  if (was_playing_ && at_target && !told) {
    desk_event e;
    e.kind = desk_event_kind::automatic_pause;
    e.state = s;
    e.text = "[复盘] 已到 " + trading_time_text(play_target_) + ", 自动暂停";
    feed_.publish(e);
  }
  was_playing_ = false;
  play_target_ = -1;
  return changed;
}

// Playing to 15:00 stops once the next day has begun, after its opening
// line; the pause is told here, at the end of the day it was asked for.
void desk::announce_day_end_pause() {
  std::lock_guard<std::mutex> guard(poll_lock_);
  replay_clock_state s{};
  const bool known = clock_state(&s);
  const bool to_day_end = (was_playing_ && play_target_ == 14400) || (known && s.playing && s.stop_at == 14400);
  if (!to_day_end || day_end_pause_told_) return;
  desk_event e;
  e.kind = desk_event_kind::automatic_pause;
  e.state = s;
  e.text = "[复盘] 已到 " + trading_time_text(14400) + ", 自动暂停";
  feed_.publish(e);
  day_end_pause_told_ = true;
}

void desk::start_watching() {
  std::lock_guard<std::mutex> guard(wait_lock_);
  if (watcher_.joinable() || stopped_) return;
  watcher_ = std::thread([this] { watch_loop(); });
}

void desk::watch_loop() {
  using clock_type = std::chrono::steady_clock;
  auto trades_looked = clock_type::time_point{};
  auto progress_told = clock_type::time_point{};
  bool moved = false;
  std::unique_lock<std::mutex> guard(wait_lock_);
  while (!stopped_) {
    guard.unlock();
    moved = look_at_clock() || moved;
    const auto since = clock_type::now() - trades_looked;
    if ((moved && since >= trades_interval) || since >= idle_trades_interval) {
      poll();
      trades_looked = clock_type::now();
      moved = false;
    }
    if (clock_type::now() - progress_told >= download_progress_interval) {
      tell_download_progress();
      progress_told = clock_type::now();
    }
    replay_clock_state s{};
    const bool playing = clock_state(&s) && s.playing;
    guard.lock();
    wait_changed_.wait_for(guard, playing ? playing_look : paused_look, [this] { return stopped_; });
  }
}

void desk::stop() {
  loads_.stop();
  std::thread watcher;
  {
    std::lock_guard<std::mutex> guard(wait_lock_);
    stopped_ = true;
    wait_changed_.notify_all();
    watcher = std::move(watcher_);
  }
  if (watcher.joinable() && watcher.get_id() != std::this_thread::get_id()) watcher.join();
  else if (watcher.joinable()) watcher.detach();
}

// --- sign-in ----------------------------------------------------------------

bool desk::signed_in(std::string* name) {
  signin* s = sign_in();
  user_info info{};
  if (!s || s->get_user_info(&info) != 0) return false;
  if (name) *name = std::string(info.user_name, strnlen(info.user_name, sizeof info.user_name));
  return true;
}

desk_result desk::login(const std::string& user, const std::string& password, std::string* name, int* pool_count,
                        std::string* account_refusal) {
  signin* s = sign_in();
  if (!s) return desk_result::refused("登录模块不可用");
  // Short input takes the guest account, whose name is not the one typed.
  if (user.size() >= 3 && password.size() >= 3 && !is_valid_user_name(user))
    return desk_result::refused("用户名不合法");
  char digest[33] = {};
  const unsigned length = s->md5_hex(password.c_str(), digest, 32);
  digest[length < 32 ? length : 32] = '\0';
  if (!s->login(user.c_str(), digest)) return desk_result::refused("登录失败: 用户名或密码不对, 或服务器不可用");
  signed_in(name);
  account_refusal->clear();
  if (database_interface* db = database()) {
    char reason[512] = {};
    const int state = account_state_of(db, reason, int(sizeof reason));
    if (state != ACCOUNT_OPEN && state != ACCOUNT_CLOSED) *account_refusal = reason;
  }
  std::vector<pool_entry> pool;
  *pool_count = stock_pool(&pool);
  announce(desk_event_kind::session);
  return desk_result::done();
}

desk_result desk::logout() {
  if (!signed_in()) return desk_result::refused("尚未登录");
  sign_in()->logout();
  announce(desk_event_kind::session);
  announce(desk_event_kind::account);
  return desk_result::done();
}

int desk::stock_pool(std::vector<pool_entry>* out) {
  out->clear();
  signin* s = sign_in();
  if (!s) return -1;
  const int count = s->get_stock_pool(nullptr, 0);
  if (count <= 0) return count;
  std::vector<stock_entry> entries(static_cast<std::size_t>(count));
  const int got = s->get_stock_pool(entries.data(), unsigned(count));
  std::lock_guard<std::mutex> guard(names_lock_);
  for (int i = 0; i < got; ++i) {
    const stock_entry& e = entries[std::size_t(i)];
    pool_entry p{std::string(e.code, strnlen(e.code, sizeof e.code)), std::string(e.name, strnlen(e.name, sizeof e.name))};
    names_[p.code] = p.name;
    out->push_back(std::move(p));
  }
  return got;
}

std::string desk::stock_name(const std::string& code) {
  std::lock_guard<std::mutex> guard(names_lock_);
  auto it = names_.find(code);
  return it == names_.end() ? std::string() : it->second;
}

std::string desk::stock_label(const std::string& code) {
  const std::string name = stock_name(code);
  return name.empty() ? code : code + " " + name;
}

bool desk::wait_for_session_rejection(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> guard(wait_lock_);
  const bool seen = wait_changed_.wait_for(guard, limit, [this] { return stopped_ || rejections_ > 0; });
  return seen && rejections_ > 0;  // read under wait_lock_, which on_message writes it under
}

int desk::account_state(std::string* reason) {
  reason->clear();
  database_interface* db = database();
  if (!db) return ACCOUNT_NO_USER;
  char text[512] = {};
  const int state = account_state_of(db, text, int(sizeof text));
  *reason = text;
  return state;
}

std::string desk::account_refusal(account_need need) {
  const std::string modules = modules_refusal();
  if (!modules.empty()) return modules;
  if (!signed_in()) return "请先登录";
  char reason[512] = {};
  switch (account_state_of(database(), reason, int(sizeof reason))) {
    case ACCOUNT_OPEN:
      return {};
    case ACCOUNT_CLOSED:
      if (need != account_need::open) return {};
      return not_open_text;
    case ACCOUNT_NO_USER:
      return "请先登录";
    case ACCOUNT_DAMAGED:
      if (need == account_need::resettable) return {};
      break;
    default:
      break;
  }
  return reason;
}
