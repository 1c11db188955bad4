#include "gui/console/console_session.h"

#include <chrono>

#include "database/database_interface.h"
#include "gui/text_format.h"
#include "gui/text_parsing.h"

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
    "  watch [代码|-代码]             自选股: 加入, 移除 (-代码), 或列出",
    "  quote 代码                     行情与五档盘口",
    "  ticks 代码 [笔数]              最近的成交明细",
    "  bars 代码 周期 [天数] [行数]   K线表 (含均线)",
    "  chart 代码 周期 [天数]         K线字符图",
    "  ind 代码 周期 [天数] [行数]    指标 MACD KDJ RSI BOLL 成交量均线",
    "  adjust [on|off]                本控制台的K线复权或不复权 (默认复权)",
    "  buy 代码 价格 数量             买入委托",
    "  sell 代码 价格 数量|all        卖出委托 (all: 全部可卖)",
    "  ticket 代码 [价格]             委托单: 涨停跌停, 最多可买, 可卖",
    "  orders                         当日委托 (未成交 / 已成交 / 已撤单)",
    "  cancel 序号|all                撤单 (序号见 orders; all: 撤销全部未成交)",
    "  positions                      持仓",
    "  trades                         当日成交 (复盘日)",
    "  history [起始日期 [结束日期]]  成交历史 (按复盘日期)",
    "  assets                         总资产",
    "  funds                          资金曲线 (带复盘日期)",
    "  review [all]                   交易周期回顾 (all: 整个账户): 收益、回撤、胜率、费用、同期指数",
    "  settings                       账户设置",
    "  set 项目 值                    修改设置: commission stamp_tax sell_only t1 period_days",
    "                                 min_commission (分) transfer_fee (千万分之) fees_by_date (0/1)",
    "  set broker                     券商费率: 最低佣金 5 元, 过户费十万分之一, 按回放日期收印花税与过户费",
    "  reset                          重置账户 (需确认)",
    "  help                           本帮助",
    "  quit                           退出程序",
    "委托规则: 买入 100 股的整数倍 (科创板 688/689 至少 200 股); 卖出 100 股的整数倍, 零股一次卖出;",
    "  价格须在当日涨跌停价之间 (ST 依股票列表中的当前名称判断, 数据中没有历史 ST 状态)。",
};

}  // namespace

console_session::console_session(desk* shared, console_output* out, line_reader read_line)
    : desk_(shared), out_(out), read_line_(std::move(read_line)) {
  subscribe();
}

console_session::console_session(host_interface* host, console_output* out, line_reader read_line)
    : own_desk_(std::make_unique<desk>(host)), desk_(own_desk_.get()), out_(out), read_line_(std::move(read_line)) {
  subscribe();
}

void console_session::subscribe() {
  subscription_ = desk_->feed().subscribe([this](const desk_event& e) {
    if (!e.text.empty()) out_->line(e.text);  // the clock's state shows in the commands' own lines
  });
}

console_session::~console_session() { desk_->feed().unsubscribe(subscription_); }

void console_session::greet() {
  out_->line("Tarsel 股票复盘实验室。输入 help 查看命令,先 login 登录。");
}

std::string console_session::echo_text(const std::string& line) {
  const words w = split_words(line);
  if (w.size() >= 3 && lower_case(w[0]) == "login") return escaped_controls(w[0] + " " + w[1]) + " ***";
  return escaped_controls(line);
}

bool console_session::is_quit(const std::string& line) {
  const words w = split_words(line);
  if (w.empty()) return false;
  const std::string c = lower_case(w[0]);
  return c == "quit" || c == "exit";
}

console_session::outcome console_session::execute(const std::string& line) {
  words w = split_words(line);
  if (w.empty() || w[0][0] == '#') return outcome::keep_going;
  // Commands and their keywords in any case; codes, prices and names as typed.
  w[0] = lower_case(w[0]);
  const std::string& c = w[0];
  if ((c == "set" || c == "wait" || c == "speed" || c == "review") && w.size() >= 2) w[1] = lower_case(w[1]);
  if ((c == "sell" || c == "buy") && w.size() >= 4) w[3] = lower_case(w[3]);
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
  else if (c == "watch") watch(w);
  else if (c == "quote") quote(w);
  else if (c == "ticks") ticks(w);
  else if (c == "bars") bars(w);
  else if (c == "chart") chart(w);
  else if (c == "adjust") adjustment(w);
  else if (c == "ind") indicators(w);
  else if (c == "buy") order(w, 1);
  else if (c == "sell") order(w, 2);
  else if (c == "ticket") order_ticket(w);
  else if (c == "cancel") cancel(w);
  else if (c == "orders") pending_orders();
  else if (c == "positions") positions();
  else if (c == "trades") todays_trades();
  else if (c == "history") history(w);
  else if (c == "assets") assets();
  else if (c == "funds") fund_curve();
  else if (c == "review") review(w);
  else if (c == "settings") settings(w);
  else if (c == "set") set_setting(w);
  else if (c == "reset") reset();
  else out_->line("未知命令: " + c + " (输入 help 查看命令)");
  // What the command caused (a fill, a pause at its target) is told now.
  desk_->poll();
  // A command typed in answer to this one's question runs now.
  if (!after_question_.empty()) {
    const std::string next = std::move(after_question_);
    after_question_.clear();
    return execute(next);
  }
  return outcome::keep_going;
}

void console_session::help() {
  std::vector<std::string> lines(std::begin(help_lines), std::end(help_lines));
  out_->lines(lines);
}

void console_session::on_message(int code) {
  if (own_desk_) own_desk_->on_message(code);
}

void console_session::stop() { desk_->stop(); }

bool console_session::refused(const std::string& reason) {
  if (reason.empty()) return false;
  out_->line(reason);
  return true;
}

bool console_session::confirm(const std::vector<std::string>& lines) {
  out_->lines(lines);
  std::string answer;
  if (!read_line_ || !read_line_(&answer)) return false;
  const words w = split_words(answer);
  const std::string first = w.empty() ? std::string() : lower_case(w[0]);
  if (w.size() == 1 && first == "yes") return true;
  // "no", an empty line or a comment: no. Any other line is a command typed
  // instead of an answer: it is no, and the command runs once this one is
  // done, as if typed after it.
  if (!w.empty() && first[0] != '#' && !(w.size() == 1 && (first == "no" || first == "n"))) after_question_ = answer;
  return false;
}

void console_session::print_state_line() {
  replay_clock_state s{};
  if (!desk_->clock_state(&s)) return;
  std::string line = "复盘时间 " + moment_text(s.moment);
  line += s.playing ? " 播放中" : " 已暂停";
  line += s.speed == replay_speed_fastest ? " 速度 最快" : " 速度 " + std::to_string(s.speed) + "x";
  if (s.day_ended) line += " 当天复盘已结束";
  if (desk_->database()) {
    const int mode = desk_->run_mode();
    line += mode == RUN_MODE_FREE_REPLAY ? " 自由复盘" : mode == RUN_MODE_TRADING ? " 交易模式" : " 未选择模式";
  }
  out_->line(line);
}

void console_session::login(const words& w) {
  if (w.size() != 3) {
    out_->line("用法: login 用户名 密码");
    return;
  }
  std::string name, account;
  int pool_count = 0;
  const desk_result r = desk_->login(w[1], w[2], &name, &pool_count, &account);
  if (refused(r.reason)) return;
  out_->line("登录成功: " + name);
  if (!account.empty()) out_->line("[账户] " + account);
  out_->line(pool_count > 0 ? "股票池 " + std::to_string(pool_count) + " 只 (pool 查看)" : "股票池为空");
}

void console_session::logout() {
  const desk_result r = desk_->logout();
  if (refused(r.reason)) return;
  out_->line("已退出登录");
}

void console_session::pool() {
  std::vector<desk::pool_entry> entries;
  const int count = desk_->stock_pool(&entries);
  if (!desk_->sign_in()) return;
  if (count <= 0) {
    out_->line(count < 0 ? "尚未登录或股票池为空" : "股票池为空");
    return;
  }
  std::vector<std::string> lines;
  lines.push_back("股票池 " + std::to_string(entries.size()) + " 只:");
  for (const desk::pool_entry& e : entries) lines.push_back("  " + e.code + " " + e.name);
  out_->lines(lines);
}

void console_session::wait(const words& w) {
  if (w.size() >= 2 && w[1] == "session") {
    out_->line(desk_->wait_for_session_rejection(session_wait_limit) ? "会话已被服务器拒绝" : "等待会话结果超时");
    return;
  }
  if (!desk_->clock()) return;
  // The pause's own announcement comes first.
  if (desk_->wait_until_paused()) {
    desk_->poll();
    print_state_line();
  }
}
