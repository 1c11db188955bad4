// The desk's replay control: run modes, the calendar and the clock.
#include <algorithm>

#include "database/database_interface.h"
#include "gui/desk/desk.h"
#include "gui/desk/desk_text.h"
#include "schedule/schedule_interface.h"

std::string desk::modules_refusal() {
  if (database() && clock()) return {};
  return "数据模块不可用";
}

std::string desk::mode_refusal() {
  std::string why = modules_refusal();
  if (!why.empty()) return why;
  if (database()->get_run_mode() != RUN_MODE_NONE) return {};
  return "请先选择复盘日 (replay 日期) 或进入交易模式 (trade)";
}

date_stamp desk::replay_moment() {
  date_stamp moment{};
  if (schedule_interface* s = clock()) s->get_replay_moment(&moment);
  return moment;
}

int desk::run_mode() {
  database_interface* db = database();
  return db ? db->get_run_mode() : RUN_MODE_NONE;
}

bool desk::clock_state(replay_clock_state* out) {
  schedule_interface* s = clock();
  return s && s->get_state(out);
}

std::vector<int> desk::calendar_values(int key) {
  std::vector<int> out;
  database_interface* db = database();
  if (!db) return out;
  int count = 0;
  int* values = db->list_calendar_dates(key, &count);
  if (values && count > 0) out.assign(values, values + count);
  db->release_calendar_buffer(values);
  return out;
}

desk_result desk::enter_free_replay(const date_stamp& day) {
  std::string why = modules_refusal();
  if (!why.empty()) return desk_result::refused(why);
  if (!signed_in()) return desk_result::refused("请先登录");
  const int key = int(day.year() << 16 | day.month() << 8);
  const std::vector<int> days = calendar_values(key);
  if (std::find(days.begin(), days.end(), int(day.day())) == days.end())
    return desk_result::refused(date_text(day) + " 不是交易日 (days 查看交易日历)");
  date_stamp chosen = day;
  if (clock()->enter_run_mode(1, &chosen) < 0) return desk_result::refused("不能进入自由复盘");
  announce(desk_event_kind::mode);
  look_at_clock();
  return desk_result::done();
}

desk_result desk::enter_trading(bool* already) {
  std::string why = account_refusal(account_need::usable);
  if (!why.empty()) return desk_result::refused(why);
  date_stamp day{};
  const int result = clock()->enter_run_mode(2, &day);
  if (result < 0) return desk_result::refused("不能进入交易模式");
  *already = result == 2;
  announce(desk_event_kind::mode);
  announce(desk_event_kind::account);
  poll();
  return desk_result::done();
}

int desk::remaining_days() {
  database_interface* db = database();
  return db ? db->get_remaining_days() : 0;
}

desk_result desk::play(std::optional<int> target) {
  std::string why = mode_refusal();
  if (!why.empty()) return desk_result::refused(why);
  const bool started = target ? clock()->play_until(*target) : clock()->play();
  if (started) {
    poll();  // learns that it plays, so that its stop at the target is told
    return desk_result::done();
  }
  replay_clock_state s{};
  clock()->get_state(&s);
  return desk_result::refused(s.day_ended ? "当天复盘已结束, 请重新选择复盘日"
                                          : "不能播放到这一时间 (它不在当前时间之后)");
}

void desk::pause() {
  if (schedule_interface* s = clock()) s->pause();
  look_at_clock();
}

bool desk::set_speed(int speed) {
  schedule_interface* s = clock();
  const bool set = s && s->set_speed(speed);
  look_at_clock();
  return set;
}

desk_result desk::seek(int target) {
  std::string why = mode_refusal();
  if (!why.empty()) return desk_result::refused(why);
  if (clock()->seek(target)) {
    poll();  // what the stretch replayed filled is told before the answer
    return desk_result::done();
  }
  replay_clock_state s{};
  clock()->get_state(&s);
  if (s.day_ended) return desk_result::refused("当天复盘已结束, 请重新选择复盘日");
  return desk_result::refused("不能跳到 " + trading_time_text(target) + ": 交易模式下不能回到更早的时间");
}

desk_result desk::next_trade(const std::string& typed_code, std::string* code) {
  std::string why = mode_refusal();
  if (!why.empty()) return desk_result::refused(why);
  stock_handle* stock = open_stock(typed_code, code, &why);
  if (!stock) return desk_result::refused(why);
  if (clock()->step_to_next_trade(stock) < 0) return desk_result::refused(stock_label(*code) + " 今天没有更多成交");
  poll();
  return desk_result::done();
}

bool desk::wait_until_paused() {
  schedule_interface* s = clock();
  if (!s) return false;
  while (true) {
    {
      std::lock_guard<std::mutex> guard(wait_lock_);
      if (stopped_) return false;
    }
    if (s->wait_until_paused(200)) return true;
  }
}
