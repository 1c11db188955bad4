// The console's commands for the calendar, the run modes and the replay
// clock.
#include <algorithm>

#include "database/database_interface.h"
#include "gui/console_session.h"
#include "gui/text_format.h"
#include "gui/text_parsing.h"
#include "schedule/schedule_interface.h"
#include "signin/signin_interface.h"
#include "signin/user_info.h"

namespace {

// The values database slot 29 lists for a key (years, months or days).
std::vector<int> calendar_values(database_interface* db, int key) {
  // The array is copied and then returned through release_buffer_3, not the release_buffer used
  // for order, position and trade lists. A null or empty result gives an empty vector.
  int count = 0;
  int* values = db->list_calendar_dates(key, &count);
  std::vector<int> out;
  if (values && count > 0) out.assign(values, values + count);
  db->release_buffer_3(values);
  return out;
}

// Packs the year from bit 16 up and the month into bits 8 to 15, leaving the day byte zero.
// January 2010 gives 2010 * 65536 + 256 = 131727616. A zero month asks for the months of a year,
// and a key of zero asks for the years.
int month_key(unsigned year, unsigned month) { return int(year << 16 | month << 8); }

}  // namespace

void console_session::calendar_days(const words& w) {
  if (!need_database()) return;
  int year = 0, month = 0;
  // Omitted words leave year or month at 0, which is what month_key needs to ask for the wider
  // list. The upper limits keep the month inside its byte and the shifted year inside an int.
  if ((w.size() >= 2 && !parse_count(w[1], &year)) || (w.size() >= 3 && !parse_count(w[2], &month)) ||
      w.size() > 3 || year > 2047 || month > 12) {
    out_->line("用法: days [年 [月]]");
    return;
  }
  const std::vector<int> values = calendar_values(database(), month_key(unsigned(year), unsigned(month)));
  // The heading follows the word count, just as the key does: "days" lists years, "days 2010"
  // months and "days 2010 1" days.
  std::string line = w.size() == 1 ? "交易年份:" : w.size() == 2 ? std::to_string(year) + " 年有交易的月份:"
                                                                 : std::to_string(year) + " 年 " +
                                                                       std::to_string(month) + " 月的交易日:";
  for (int v : values) line += " " + std::to_string(v);
  if (values.empty()) line += " 无";
  out_->line(line);
}

void console_session::free_replay(const words& w) {
  date_stamp day{};
  if (w.size() != 2 || !parse_date(w[1], &day)) {
    out_->line("用法: replay 日期 (如 2010-01-05)");
    return;
  }
  if (!need_database()) return;
  user_info info{};
  // Zero means success. The call serves only to find out whether a user is signed in; info is not
  // read afterwards.
  if (!sign_in() || sign_in()->get_user_info(&info) != 0) {
    out_->line("请先登录");
    return;
  }
  // The day is checked against its month's list before the clock is touched. For 2010-01-05 this
  // fetches the days of January 2010 and looks for 5, so a weekend or holiday leaves the current
  // replay as it is.
  const std::vector<int> days = calendar_values(database(), month_key(day.year(), day.month()));
  if (std::find(days.begin(), days.end(), int(day.day())) == days.end()) {
    out_->line(date_text(day) + " 不是交易日 (days 查看交易日历)");
    return;
  }
  if (clock()->enter_run_mode(1, &day) < 0) {
    out_->line("不能进入自由复盘");
    return;
  }
  // Prints the moment the clock reports after the change, not the date that was typed.
  out_->line("自由复盘 " + date_text(replay_moment()));
  print_state_line();
}

void console_session::trading_mode() {
  if (!need_account(account_need::usable)) return;
  // No date is asked for: the clock gets an empty one, and the day shown below comes from
  // replay_moment().
  date_stamp day{};
  const int result = clock()->enter_run_mode(2, &day);
  // A negative result is a failure; 2 means the trading mode was already active, which changes
  // only the wording.
  if (result < 0) {
    out_->line("不能进入交易模式");
    return;
  }
  database_interface* db = database();
  out_->line(std::string(result == 2 ? "已在交易模式: " : "交易模式: ") + date_text(replay_moment()) +
             " 交易周期剩余 " + std::to_string(db->get_remaining_days()) + " 个交易日");
  print_state_line();
}

void console_session::play(const words& w) {
  if (!need_mode()) return;
  bool started;
  if (w.size() >= 2) {
    int target = 0;
    if (!parse_trading_time(w[1], &target)) {
      out_->line("用法: play [时间] (如 10:30)");
      return;
    }
    started = clock()->play_until(target);
  } else {
    started = clock()->play();
  }
  // Both calls report failure the same way, so the clock's state is read to tell a finished day
  // from a target that is not ahead of the current time.
  if (!started) {
    replay_clock_state s{};
    clock()->get_state(&s);
    out_->line(s.day_ended ? "当天复盘已结束, 请重新选择复盘日" : "不能播放到这一时间 (它不在当前时间之后)");
    return;
  }
  print_state_line();
}

void console_session::pause() {
  if (!need_database()) return;
  clock()->pause();
  print_state_line();
}

void console_session::speed(const words& w) {
  if (!need_database()) return;
  int value = 0;
  const bool fastest = w.size() == 2 && w[1] == "max";
  // set_speed stands last on purpose: it runs only when the words are well formed, and a speed it
  // rejects ends in the same usage line. Which numbers are allowed is decided there.
  if (w.size() != 2 || (!fastest && !parse_count(w[1], &value)) ||
      !clock()->set_speed(fastest ? replay_speed_fastest : value)) {
    out_->line("用法: speed 1|2|5|10|30|60|max");
    return;
  }
  print_state_line();
}

void console_session::seek(const words& w) {
  int target = 0;
  if (w.size() != 2 || !parse_trading_time(w[1], &target)) {
    out_->line("用法: seek 时间 (如 10:30, 交易时段 9:30-11:30 13:00-15:00)");
    return;
  }
  if (!need_mode()) return;
  // The target is already a valid trading time here, so a refusal is explained either by a
  // finished day or by a move backwards in trading mode.
  if (!clock()->seek(target)) {
    replay_clock_state s{};
    clock()->get_state(&s);
    if (s.day_ended)
      out_->line("当天复盘已结束, 请重新选择复盘日");
    else
      out_->line("不能跳到 " + trading_time_text(target) + ": 交易模式下不能回到更早的时间");
    return;
  }
  print_state_line();
}

void console_session::next_trade(const words& w) {
  if (w.size() != 2) {
    out_->line("用法: next 代码");
    return;
  }
  if (!need_mode()) return;
  std::string code;
  // Gives the handle the clock steps by and fills code for the message. On null the command ends
  // without a line of its own.
  stock_handle* stock = loaded_stock(w[1], &code);
  if (!stock) return;
  if (clock()->step_to_next_trade(stock) < 0) {
    out_->line(stock_label(code) + " 今天没有更多成交");
    return;
  }
  print_state_line();
}

void console_session::clock_state() {
  if (!need_database()) return;
  print_state_line();
}
