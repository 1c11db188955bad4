#include "gui/console_session.h"

#include <chrono>
#include <cstring>

#include "database/database_interface.h"
#include "database/fund_point.h"
#include "formula/formula_interface.h"
#include "gui/text_format.h"
#include "gui/text_parsing.h"
#include "schedule/schedule_interface.h"
#include "signin/signin_interface.h"
#include "signin/stock_entry.h"
#include "signin/user_info.h"
#include "support/user_name.h"

namespace {

// How long `wait session` waits for the server's verdict at most.
constexpr auto session_wait_limit = std::chrono::seconds(120);

const char* const help_lines[] = {
    "命令 (日期如 2010-01-05, 时间如 10:30 或 10:30:15, 周期 1m 5m 15m 30m 60m day week):",
    "  login 用户名 密码              登录",
    "  logout                         退出登录",
    "  pool                           股票池",
    "  days [年 [月]]                 交易日历",
    "  replay 日期                    自由复盘某一天",
    "  trade                          交易模式 (恢复或随机开始交易周期)",
    "  play [时间]                    播放 (给出时间则到时自动暂停)",
    "  pause                          暂停",
    "  speed 1|2|5|10|30|60|max       播放速度 (倍速, max 为最快)",
    "  seek 时间                      跳到当天某一时间",
    "  next 代码                      跳到该股票的下一笔成交",
    "  clock                          复盘时钟",
    "  wait [session]                 等到时钟暂停 (或会话被服务器拒绝)",
    "  quote 代码                     行情与五档盘口",
    "  ticks 代码 [笔数]              最近的成交明细",
    "  bars 代码 周期 [天数] [行数]   K线表 (含均线)",
    "  chart 代码 周期 [天数]         K线字符图",
    "  ind 代码 周期 [天数] [行数]    指标 MACD KDJ RSI BOLL 成交量均线",
    "  buy 代码 价格 数量             买入委托",
    "  sell 代码 价格 数量            卖出委托",
    "  orders                         当前委托",
    "  cancel 序号                    撤单 (序号见 orders)",
    "  positions                      持仓",
    "  history [起始日期 [结束日期]]  成交历史",
    "  assets                         总资产",
    "  funds                          资金曲线",
    "  settings                       账户设置",
    "  set 项目 值                    修改设置: commission stamp_tax sell_only t1 period_days",
    "  reset                          重置账户 (需确认)",
    "  help                           本帮助",
    "  quit                           退出程序",
};

}  // namespace

console_session::console_session(host_interface* host, console_output* out, line_reader read_line)
    : host_(host), out_(out), read_line_(std::move(read_line)) {}

database_interface* console_session::database() {
  return static_cast<database_interface*>(host_->get_module(MODULE_DATABASE));
}
signin* console_session::sign_in() { return static_cast<signin*>(host_->get_module(MODULE_SIGNIN)); }
schedule_interface* console_session::clock() {
  return static_cast<schedule_interface*>(host_->get_module(MODULE_SCHEDULE));
}
formula_interface* console_session::formula() {
  return static_cast<formula_interface*>(host_->get_module(MODULE_FORMULA));
}

void console_session::greet() {
  out_->line("Tarsel 股票复盘实验室。输入 help 查看命令,先 login 登录。");
}

std::string console_session::echo_text(const std::string& line) {
  const words w = split_words(line);
  if (w.size() >= 3 && w[0] == "login") return "login " + w[1] + " ***";
  return line;
}

bool console_session::is_quit(const std::string& line) {
  const words w = split_words(line);
  return !w.empty() && (w[0] == "quit" || w[0] == "exit");
}

console_session::outcome console_session::execute(const std::string& line) {
  const words w = split_words(line);
  if (w.empty() || w[0][0] == '#') return outcome::keep_going;
  const std::string& c = w[0];
  if (c == "quit" || c == "exit") return outcome::quit;
  if (c == "help") help();
  else if (c == "login") login(w);
  else if (c == "logout") logout();
  else if (c == "pool") pool();
  else if (c == "days") calendar_days(w);
  else if (c == "replay") free_replay(w);
  else if (c == "trade") trading_mode();
  else if (c == "play") play(w);
  else if (c == "pause") pause();
  else if (c == "speed") speed(w);
  else if (c == "seek") seek(w);
  else if (c == "next") next_trade(w);
  else if (c == "clock") clock_state();
  else if (c == "wait") wait(w);
  else if (c == "quote") quote(w);
  else if (c == "ticks") ticks(w);
  else if (c == "bars") bars(w);
  else if (c == "chart") chart(w);
  else if (c == "ind") indicators(w);
  else if (c == "buy") order(w, 1);
  else if (c == "sell") order(w, 2);
  else if (c == "cancel") cancel(w);
  else if (c == "orders") pending_orders();
  else if (c == "positions") positions();
  else if (c == "history") history(w);
  else if (c == "assets") assets();
  else if (c == "funds") fund_curve();
  else if (c == "settings") settings(w);
  else if (c == "set") set_setting(w);
  else if (c == "reset") reset();
  else out_->line("未知命令: " + c + " (输入 help 查看命令)");
  return outcome::keep_going;
}

void console_session::help() {
  std::vector<std::string> lines(std::begin(help_lines), std::end(help_lines));
  out_->lines(lines);
}

void console_session::on_message(int code) {
  switch (code) {
    case MSG_DAY_START: {
      const date_stamp day = replay_moment();
      started_day_ = day.date_key();
      std::string line = "—— 复盘日 " + date_text(day) + " 开盘 ——";
      database_interface* db = database();
      if (db && db->get_run_mode() == 2)
        line += " 交易周期剩余 " + std::to_string(db->get_remaining_days()) + " 个交易日";
      out_->line(line);
      break;
    }
    case MSG_DAY_END: {
      out_->line("—— 复盘日 " + date_key_text(started_day_) + " 收盘 ——");
      database_interface* db = database();
      if (db && db->get_run_mode() == 2) {
        const int count = db->get_fund_curve(nullptr);
        if (count > 0) {
          std::vector<fund_point> points(static_cast<std::size_t>(count) + 1);
          const int got = db->get_fund_curve(points.data());
          if (got > 0 && got <= count)
            out_->line("资金曲线第 " + std::to_string(got) + " 点: 总资产 " +
                       cents_text(points[std::size_t(got) - 1].total_assets));
        }
      }
      break;
    }
    case MSG_SESSION_INVALID: {
      out_->line("[会话] 服务器拒绝了当前会话 (可能已在别处登录), 请重新登录");
      std::lock_guard<std::mutex> guard(wait_lock_);
      ++rejections_;
      wait_changed_.notify_all();
      break;
    }
    case MSG_SESSION_END:
      out_->line("[会话] 会话已结束");
      break;
    default:
      break;
  }
}

void console_session::stop() {
  std::lock_guard<std::mutex> guard(wait_lock_);
  stopped_ = true;
  wait_changed_.notify_all();
}

bool console_session::need_database() {
  if (database() && clock()) return true;
  out_->line("数据模块不可用");
  return false;
}

bool console_session::need_account(account_need need) {
  if (!need_database()) return false;
  user_info info{};
  if (!sign_in() || sign_in()->get_user_info(&info) != 0) {
    out_->line("请先登录");
    return false;
  }
  char reason[512] = {};
  switch (database()->get_account_state(reason, int(sizeof reason))) {
    case ACCOUNT_OPEN:
      return true;
    case ACCOUNT_CLOSED:
      if (need != account_need::open) return true;
      out_->line(not_open_text);
      return false;
    case ACCOUNT_NO_USER:
      out_->line("请先登录");
      return false;
    case ACCOUNT_DAMAGED:
      if (need == account_need::resettable) return true;
      break;
    default:
      break;
  }
  out_->line(reason);
  return false;
}

void console_session::print_account_refusal() {
  database_interface* db = database();
  if (!db) return;
  char reason[512] = {};
  const int state = db->get_account_state(reason, int(sizeof reason));
  if (state != ACCOUNT_OPEN && state != ACCOUNT_CLOSED && reason[0]) out_->line(std::string("[账户] ") + reason);
}

bool console_session::need_mode() {
  if (!need_database()) return false;
  if (database()->get_run_mode() != 0) return true;
  out_->line("请先选择复盘日 (replay 日期) 或进入交易模式 (trade)");
  return false;
}

date_stamp console_session::replay_moment() {
  date_stamp moment{};
  if (schedule_interface* s = clock()) s->get_replay_moment(&moment);
  return moment;
}

std::string console_session::stock_label(const std::string& code) {
  auto it = names_.find(code);
  return it == names_.end() ? code : code + " " + it->second;
}

void console_session::print_state_line() {
  replay_clock_state s{};
  if (!clock() || !clock()->get_state(&s)) return;
  std::string line = "复盘时间 " + moment_text(s.moment);
  line += s.playing ? " 播放中" : " 已暂停";
  line += s.speed == replay_speed_fastest ? " 速度 最快" : " 速度 " + std::to_string(s.speed) + "x";
  if (s.day_ended) line += " 当天复盘已结束";
  if (database_interface* db = database()) {
    const int mode = db->get_run_mode();
    line += mode == 1 ? " 自由复盘" : mode == 2 ? " 交易模式" : " 未选择模式";
  }
  out_->line(line);
}

void console_session::login(const words& w) {
  if (w.size() != 3) {
    out_->line("用法: login 用户名 密码");
    return;
  }
  signin* s = sign_in();
  if (!s) {
    out_->line("登录模块不可用");
    return;
  }
  // Short input takes the guest account, whose name is not the one typed.
  if (w[1].size() >= 3 && w[2].size() >= 3 && !is_valid_user_name(w[1])) {
    out_->line("用户名不合法");
    return;
  }
  char digest[33] = {};
  const unsigned length = s->md5_hex(w[2].c_str(), digest, 32);
  digest[length < 32 ? length : 32] = '\0';
  if (!s->login(w[1].c_str(), digest)) {
    out_->line("登录失败: 用户名或密码不对, 或服务器不可用");
    return;
  }
  user_info info{};
  s->get_user_info(&info);
  const std::string name(info.user_name, strnlen(info.user_name, sizeof info.user_name));
  out_->line("登录成功: " + name);
  print_account_refusal();
  names_.clear();
  const int count = s->get_stock_pool(nullptr, 0);
  if (count > 0) {
    std::vector<stock_entry> entries(static_cast<std::size_t>(count));
    const int got = s->get_stock_pool(entries.data(), unsigned(count));
    for (int i = 0; i < got; ++i) {
      const stock_entry& e = entries[std::size_t(i)];
      names_[std::string(e.code, strnlen(e.code, sizeof e.code))] = std::string(e.name, strnlen(e.name, sizeof e.name));
    }
    out_->line("股票池 " + std::to_string(got) + " 只 (pool 查看)");
  } else {
    out_->line("股票池为空");
  }
}

void console_session::logout() {
  signin* s = sign_in();
  user_info info{};
  if (!s || s->get_user_info(&info) != 0) {
    out_->line("尚未登录");
    return;
  }
  s->logout();
  out_->line("已退出登录");
}

void console_session::pool() {
  signin* s = sign_in();
  if (!s) return;
  const int count = s->get_stock_pool(nullptr, 0);
  if (count <= 0) {
    out_->line(count < 0 ? "尚未登录或股票池为空" : "股票池为空");
    return;
  }
  std::vector<stock_entry> entries(static_cast<std::size_t>(count));
  const int got = s->get_stock_pool(entries.data(), unsigned(count));
  std::vector<std::string> lines;
  lines.push_back("股票池 " + std::to_string(got) + " 只:");
  for (int i = 0; i < got; ++i) {
    const stock_entry& e = entries[std::size_t(i)];
    const std::string code(e.code, strnlen(e.code, sizeof e.code));
    const std::string name(e.name, strnlen(e.name, sizeof e.name));
    names_[code] = name;
    lines.push_back("  " + code + " " + name);
  }
  out_->lines(lines);
}

void console_session::wait(const words& w) {
  if (w.size() >= 2 && w[1] == "session") {
    std::unique_lock<std::mutex> guard(wait_lock_);
    const bool seen =
        wait_changed_.wait_for(guard, session_wait_limit, [this] { return stopped_ || rejections_ > 0; });
    const bool rejected = seen && rejections_ > 0;  // read under wait_lock_, which on_message writes it under
    guard.unlock();
    out_->line(rejected ? "会话已被服务器拒绝" : "等待会话结果超时");
    return;
  }
  schedule_interface* s = clock();
  if (!s) return;
  while (true) {
    {
      std::lock_guard<std::mutex> guard(wait_lock_);
      if (stopped_) return;
    }
    if (s->wait_until_paused(200)) break;
  }
  print_state_line();
}
