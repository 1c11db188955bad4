// The console's commands for the calendar, the run modes and the replay
// clock.
#include "gui/console/console_session.h"
#include "gui/text_format.h"
#include "gui/text_parsing.h"

namespace {

int month_key(unsigned year, unsigned month) { return int(year << 16 | month << 8); }

}  // namespace

void console_session::calendar_days(const words& w) {
  if (refused(desk_->modules_refusal())) return;
  int year = 0, month = 0;
  if ((w.size() >= 2 && !parse_count(w[1], &year)) || (w.size() >= 3 && !parse_count(w[2], &month)) ||
      w.size() > 3 || year > 2047 || month > 12) {
    out_->line("用法: days [年 [月]]");
    return;
  }
  const std::vector<int> values = desk_->calendar_values(month_key(unsigned(year), unsigned(month)));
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
  if (refused(desk_->enter_free_replay(day).reason)) return;
  out_->line("自由复盘 " + date_text(desk_->replay_moment()));
  print_state_line();
}

void console_session::trading_mode() {
  bool already = false;
  if (refused(desk_->enter_trading(&already).reason)) return;
  out_->line(std::string(already ? "已在交易模式: " : "交易模式: ") + date_text(desk_->replay_moment()) +
             " 交易周期剩余 " + std::to_string(desk_->remaining_days()) + " 个交易日");
  print_state_line();
}

void console_session::play(const words& w) {
  std::optional<int> target;
  if (w.size() >= 2) {
    int t = 0;
    if (!parse_trading_time(w[1], &t)) {
      if (refused(desk_->mode_refusal())) return;
      out_->lines({trading_time_refusal(w[1]), "用法: play [时间] (如 10:30)"});
      return;
    }
    target = t;
  }
  if (refused(desk_->play(target).reason)) return;
  print_state_line();
}

void console_session::pause() {
  if (refused(desk_->modules_refusal())) return;
  desk_->pause();
  print_state_line();
}

void console_session::speed(const words& w) {
  if (refused(desk_->modules_refusal())) return;
  int value = 0;
  const bool fastest = w.size() == 2 && w[1] == "max";
  if (w.size() != 2 || (!fastest && !parse_count(w[1], &value)) ||
      !desk_->set_speed(fastest ? replay_speed_fastest : value)) {
    out_->line("用法: speed 1|2|5|10|30|60|max");
    return;
  }
  print_state_line();
}

void console_session::seek(const words& w) {
  int target = 0;
  if (w.size() != 2 || !parse_trading_time(w[1], &target)) {
    if (w.size() == 2) out_->line(trading_time_refusal(w[1]));
    out_->line("用法: seek 时间 (如 10:30, 交易时段 9:30-11:30 13:00-15:00)");
    return;
  }
  if (refused(desk_->seek(target).reason)) return;
  print_state_line();
}

void console_session::next_trade(const words& w) {
  if (w.size() != 2) {
    out_->line("用法: next 代码");
    return;
  }
  std::string code;
  if (refused(desk_->next_trade(w[1], &code).reason)) return;
  print_state_line();
}

void console_session::clock_state() {
  if (refused(desk_->modules_refusal())) return;
  print_state_line();
}
