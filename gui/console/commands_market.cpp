// The console's market commands: quotes with the book, ticks, chart bars
// as a table and as a text chart, and indicators beside the bars.
#include <algorithm>
#include <cmath>

#include "database/book_block.h"
#include "database/chart_bar.h"
#include "database/chart_info.h"
#include "database/database_interface.h"
#include "database/quote_header.h"
#include "database/tick_record.h"
#include "database/trading_seconds.h"
#include "formula/formula_interface.h"
#include "gui/console/console_session.h"
#include "gui/console/text_chart.h"
#include "gui/text_format.h"
#include "gui/text_parsing.h"
#include "schedule/schedule_interface.h"
#include "support/leading_integer.h"

namespace {

constexpr int chart_height = 12;
constexpr std::size_t chart_width = 60;

const char* const period_names[] = {"1分钟", "5分钟", "15分钟", "30分钟", "60分钟", "日线", "周线"};

std::string volume_text(std::int64_t v) { return std::to_string(v); }

// The stamp of a bar: daily and weekly bars have no time.
std::string bar_time_text(const chart_bar& b, int period) {
  return period >= PERIOD_DAY ? date_text(b.stamp) : moment_text(b.stamp);
}

// The heading of a bar table: the time column, then each title
// right-aligned in its width. A GBK character takes two bytes and two
// columns on the screen, so byte widths line up.
std::string heading(std::initializer_list<std::pair<const char*, std::size_t>> titles) {
  std::string line = "  时间";
  line += std::string(19 - 4, ' ');
  for (const auto& [title, width] : titles) line += " " + right(title, width);
  return line;
}

// Amounts of quotes and returned chart bars are in 1/10000 yuan.
std::string amount_text(std::int64_t ten_thousandths) { return cents_text(ten_thousandths / 100); }

}  // namespace

void console_session::quote(const words& w) {
  if (w.size() != 2) {
    out_->line("用法: quote 代码");
    return;
  }
  if (refused(desk_->mode_refusal())) return;
  std::string code, why;
  stock_handle* stock = desk_->open_stock(w[1], &code, &why);
  if (!stock) return (void)refused(why);
  const desk::quote_view v = desk_->quote(stock, code);
  const quote_header& q = v.header;
  const book_block& book = v.book;
  std::vector<std::string> lines;
  lines.push_back("行情 " + desk_->stock_label(code) + " 于 " + moment_text(desk_->replay_moment()));
  if (v.synthesized) lines.push_back("本日成交由分钟线生成");
  if (!v.traded) {
    lines.push_back("尚无成交, 也没有上一交易日的行情");
    out_->lines(lines);
    return;
  }
  if (q.ticks_so_far == 0) lines.push_back("今日尚未成交, 以下为上一交易日行情");
  const double previous = double(q.previous_close.in_cents());
  lines.push_back("最新 " + price_text(q.last) + "  涨跌 " + (q.change >= 0 ? "+" : "") + cents_text(q.change) +
                  "  涨幅 " + percent_text(q.change_ratio) + "  今开 " + price_text(q.open) + "  昨收 " +
                  price_text(q.previous_close) + "  最高 " + price_text(q.high) + "  最低 " + price_text(q.low));
  lines.push_back("成交量 " + volume_text(q.volume) + "  成交额 " + amount_text(q.amount) + "  换手 " +
                  number_text(q.turnover, 2) + "%  振幅 " + (previous > 0 ? percent_text(q.amplitude) : "-") +
                  "  量比 " + number_text(q.volume_ratio, 2) + "  外盘 " + std::to_string(q.outer_volume) +
                  "  内盘 " + std::to_string(q.inner_volume) + "  笔数 " + std::to_string(q.ticks_so_far));
  const price_band& band = v.band;
  if (v.index) {
    // An index has neither a band nor a book: its figures are all it has.
    lines.push_back("指数: 无涨跌停, 无买卖盘");
    if (q.ticks_so_far > 0) lines.push_back("最近 " + trading_time_text(q.time) + " " + price_text(q.last));
    out_->lines(lines);
    return;
  }
  lines.push_back(band.limited ? "涨停 " + cents_text(band.up) + "  跌停 " + cents_text(band.down)
                               : std::string("今日无涨跌幅限制"));
  if (q.ticks_so_far > 0)
    lines.push_back("最近成交 " + trading_time_text(q.time) + " " + price_text(book.tick.price) + " " +
                    std::to_string(book.tick.volume) + " " +
                    (book.tick.direction == 'B' || book.tick.direction == 'b' ? "买盘" : "卖盘"));
  static const char* const ask_names[] = {"卖一", "卖二", "卖三", "卖四", "卖五"};
  static const char* const bid_names[] = {"买一", "买二", "买三", "买四", "买五"};
  for (int i = 4; i >= 0; --i)
    lines.push_back(std::string("  ") + ask_names[i] + " " + right(price_text(book.tick.asks[i].price), 8) + " " +
                    right(std::to_string(book.tick.asks[i].volume), 8));
  for (int i = 0; i < 5; ++i)
    lines.push_back(std::string("  ") + bid_names[i] + " " + right(price_text(book.tick.bids[i].price), 8) + " " +
                    right(std::to_string(book.tick.bids[i].volume), 8));
  out_->lines(lines);
}

void console_session::ticks(const words& w) {
  int wanted = 10;
  if (w.size() < 2 || w.size() > 3 || (w.size() == 3 && !parse_count(w[2], &wanted))) {
    out_->line("用法: ticks 代码 [笔数]");
    return;
  }
  if (refused(desk_->mode_refusal())) return;
  std::string code, why;
  stock_handle* stock = desk_->open_stock(w[1], &code, &why);
  if (!stock) return (void)refused(why);
  int count = 0;
  const std::vector<tick_record> latest = desk_->ticks(stock, wanted, &count);
  if (latest.empty()) {
    out_->line(desk_->stock_label(code) + " 到 " + time_text(desk_->replay_moment()) + " 尚无成交");
    return;
  }
  std::vector<std::string> lines;
  lines.push_back("成交明细 " + desk_->stock_label(code) + " 共 " + std::to_string(count) + " 笔, 最近 " +
                  std::to_string(latest.size()) + " 笔:");
  for (const tick_record& t : latest)
    lines.push_back("  " + trading_time_text(t.time) + " " + right(price_text(t.price), 8) + " " +
                    right(std::to_string(t.volume), 8) + " " +
                    (t.direction == 'B' || t.direction == 'b' ? "B" : t.direction == 'S' || t.direction == 's' ? "S" : "-"));
  out_->lines(lines);
}

void console_session::adjustment(const words& w) {
  if (w.size() > 2 || (w.size() == 2 && w[1] != "on" && w[1] != "off")) {
    out_->line("用法: adjust [on|off]");
    return;
  }
  if (w.size() == 2) adjusted_ = w[1] == "on";
  out_->line(std::string("本控制台的K线") + (adjusted_ ? "复权 (adjust on)" : "不复权 (adjust off)"));
}

bool console_session::parse_bar_request(const words& w, bar_request* out) {
  if (w.size() < 3 || w.size() > 5 || !parse_code(w[1], &out->code) || !parse_period(w[2], &out->period)) return false;
  if (w.size() >= 4 && w[3] != "0" && !parse_count(w[3], &out->days)) return false;
  if (w.size() >= 5 && !parse_count(w[4], &out->rows)) return false;
  return true;
}

bool console_session::request_bars(const words& w, const char* usage, bool needs_formula, bar_request* r,
                                   std::string* code, desk::chart_series* series) {
  if (!parse_bar_request(w, r)) {
    out_->line(usage);
    return false;
  }
  if (refused(desk_->mode_refusal())) return false;
  if (needs_formula && !desk_->formula()) {
    out_->line("指标模块不可用");
    return false;
  }
  std::string why;
  stock_handle* stock = desk_->open_stock(r->code, code, &why);
  if (!stock) return refused(why), false;
  if (!desk_->chart(stock, *code, r->period, r->days, adjusted_, series, &why)) return refused(why), false;
  return true;
}

void console_session::bars(const words& w) {
  bar_request r;
  std::string code;
  desk::chart_series s;
  if (!request_bars(w, "用法: bars 代码 周期 [天数] [行数] (周期 1m 5m 15m 30m 60m day week)", false, &r, &code, &s))
    return;
  const int n = int(s.bars.size());
  std::vector<double> ma5(s.bars.size()), ma10(s.bars.size()), ma20(s.bars.size());
  if (formula_interface* f = desk_->formula()) {
    f->moving_average(s.bars.data(), n, 5, ma5.data());
    f->moving_average(s.bars.data(), n, 10, ma10.data());
    f->moving_average(s.bars.data(), n, 20, ma20.data());
  } else {
    std::fill(ma5.begin(), ma5.end(), std::nan(""));
    ma10 = ma20 = ma5;
  }
  std::vector<std::string> lines;
  std::string title = "K线 " + desk_->stock_label(code) + " " + period_names[r.period] + " 共 " + std::to_string(s.info.count) +
                      " 根, 截至 " + moment_text(s.moment);
  if (r.period < PERIOD_DAY) title += ", 最后一根下次变化于 " + time_text(s.info.next_change);
  if (s.info.ex_rights) title += ", 今日除权除息";
  lines.push_back(title);
  lines.push_back(heading({{"开盘", 8}, {"最高", 8}, {"最低", 8}, {"收盘", 8}, {"成交量", 12}, {"成交额", 14},
                           {"MA5", 8}, {"MA10", 8}, {"MA20", 8}}));
  for (int i = std::max(int(s.shown_from), n - r.rows); i < n; ++i) {
    const chart_bar& b = s.bars[std::size_t(i)];
    lines.push_back("  " + bar_time_text(b, r.period) + (r.period >= PERIOD_DAY ? "         " : "") + " " +
                    right(price_text(b.open), 8) + " " + right(price_text(b.high), 8) + " " +
                    right(price_text(b.low), 8) + " " + right(price_text(b.close), 8) + " " +
                    right(volume_text(b.volume), 12) + " " + right(amount_text(b.amount), 14) + " " +
                    right(number_text(ma5[std::size_t(i)], 2), 8) + " " + right(number_text(ma10[std::size_t(i)], 2), 8) +
                    " " + right(number_text(ma20[std::size_t(i)], 2), 8));
  }
  out_->lines(lines);
}

void console_session::chart(const words& w) {
  bar_request r;
  std::string code;
  desk::chart_series s;
  if (!request_bars(w, "用法: chart 代码 周期 [天数]", false, &r, &code, &s)) return;
  const std::size_t first = std::max(s.shown_from, s.bars.size() > chart_width ? s.bars.size() - chart_width : 0);
  std::vector<chart_column> columns;
  for (std::size_t i = first; i < s.bars.size(); ++i) {
    const chart_bar& b = s.bars[i];
    columns.push_back({double(b.high.in_cents()) / 100, double(b.low.in_cents()) / 100,
                       double(b.close.in_cents()) / 100});
  }
  std::vector<std::string> lines;
  lines.push_back("K线图 " + desk_->stock_label(code) + " " + period_names[r.period] + " " +
                  bar_time_text(s.bars[first], r.period) + " 至 " + bar_time_text(s.bars.back(), r.period) + " (" +
                  std::to_string(columns.size()) + " 根, * 为收盘)");
  for (std::string& l : text_chart(columns, chart_height)) lines.push_back(std::move(l));
  out_->lines(lines);
}

void console_session::indicators(const words& w) {
  bar_request r;
  std::string code;
  desk::chart_series s;
  if (!request_bars(w, "用法: ind 代码 周期 [天数] [行数]", true, &r, &code, &s)) return;
  formula_interface* f = desk_->formula();
  const int n = int(s.bars.size());
  const std::size_t size = s.bars.size();
  std::vector<double> dif(size), dea(size), macd(size), k(size), d(size), j(size), rsi6(size), rsi12(size),
      rsi24(size), mid(size), upper(size), lower(size), vma5(size), vma10(size);
  const chart_bar* b = s.bars.data();
  f->macd(b, n, MACD_FAST, MACD_SLOW, MACD_SIGNAL, dif.data(), dea.data(), macd.data());
  f->kdj(b, n, KDJ_N, KDJ_M1, KDJ_M2, k.data(), d.data(), j.data());
  f->rsi(b, n, RSI_PERIODS[0], rsi6.data());
  f->rsi(b, n, RSI_PERIODS[1], rsi12.data());
  f->rsi(b, n, RSI_PERIODS[2], rsi24.data());
  f->boll(b, n, BOLL_PERIOD, BOLL_WIDTH, mid.data(), upper.data(), lower.data());
  f->volume_average(b, n, 5, vma5.data());
  f->volume_average(b, n, 10, vma10.data());
  std::vector<std::string> lines;
  lines.push_back("指标 " + desk_->stock_label(code) + " " + period_names[r.period] + " 共 " + std::to_string(s.info.count) +
                  " 根 (MACD 12,26,9  KDJ 9,3,3  RSI 6,12,24  BOLL 20,2)");
  lines.push_back(heading({{"收盘", 8}, {"DIF", 7}, {"DEA", 7}, {"MACD", 7}, {"K", 6}, {"D", 6}, {"J", 6},
                           {"RSI6", 6}, {"RSI12", 6}, {"RSI24", 6}, {"BOLL", 6}, {"上轨", 8}, {"下轨", 8},
                           {"VMA5", 10}, {"VMA10", 10}}));
  for (int i = std::max(int(s.shown_from), n - r.rows); i < n; ++i) {
    const std::size_t x = std::size_t(i);
    lines.push_back("  " + bar_time_text(s.bars[x], r.period) + (r.period >= PERIOD_DAY ? "         " : "") + " " +
                    right(price_text(s.bars[x].close), 8) + " " + right(number_text(dif[x], 3), 7) + " " +
                    right(number_text(dea[x], 3), 7) + " " + right(number_text(macd[x], 3), 7) + " " +
                    right(number_text(k[x], 1), 6) + " " + right(number_text(d[x], 1), 6) + " " +
                    right(number_text(j[x], 1), 6) + " " + right(number_text(rsi6[x], 1), 6) + " " +
                    right(number_text(rsi12[x], 1), 6) + " " + right(number_text(rsi24[x], 1), 6) + " " +
                    right(number_text(mid[x], 2), 6) + " " + right(number_text(upper[x], 2), 8) + " " +
                    right(number_text(lower[x], 2), 8) + " " + right(number_text(vma5[x], 0), 10) + " " +
                    right(number_text(vma10[x], 0), 10));
  }
  out_->lines(lines);
}

void console_session::watch(const words& w) {
  if (w.size() > 2) {
    out_->line("用法: watch [代码|-代码]");
    return;
  }
  if (w.size() == 2) {
    const bool removing = w[1][0] == '-';
    std::string code;
    if (!parse_code(removing ? w[1].substr(1) : w[1], &code)) {
      out_->line("股票代码无效: " + w[1]);
      return;
    }
    const desk_result r = removing ? desk_->unwatch(code) : desk_->watch(code);
    if (!r.ok) return (void)refused(r.reason);
    out_->line((removing ? "已移出自选: " : "已加入自选: ") + desk_->stock_label(code));
    return;
  }
  if (!desk_->signed_in()) return (void)refused("尚未登录");
  const desk::watch_view list = desk_->watch_list();
  std::vector<std::string> lines;
  if (!list.damage.empty()) lines.push_back(list.damage);
  if (list.codes.empty()) {
    lines.push_back("自选为空 (watch 代码 加入)");
    out_->lines(lines);
    return;
  }
  lines.push_back("自选 " + std::to_string(list.codes.size()) + " 只:");
  // The rows follow the replay: each stock's quote at the replay moment.
  for (const desk::watch_row& r : desk_->watch_rows(list.codes)) {
    std::string line = "  " + desk_->stock_label(r.code);
    const quote_header& q = r.quote.header;
    if (r.quoted && r.quote.traded)
      line += "  现价 " + price_text(q.last) + "  涨幅 " + percent_text(q.change_ratio) + "  成交量 " +
              volume_text(q.volume);
    else if (r.quoted)
      line += "  尚无成交";
    else if (!r.reason.empty())
      line = "  " + r.reason;
    lines.push_back(line);
  }
  out_->lines(lines);
}
