// The desk's stocks: opening a stock for the replay day, the watch list and
// chart requests.
#include <algorithm>

#include "database/book_block.h"
#include "database/database_interface.h"
#include "database/quote_header.h"
#include "gui/desk/desk.h"
#include "gui/desk/desk_text.h"
#include "gui/text_parsing.h"
#include "schedule/schedule_interface.h"

namespace {

// database slot 32: 3 = no stock data in the handle.
constexpr int handle_without_data = 3;
// database slot 34: 0 = the next tick.
constexpr int next_tick = 0;

const char* const period_names[] = {"1分钟", "5分钟", "15分钟", "30分钟", "60分钟", "日线", "周线"};

}  // namespace

stock_handle* desk::open_stock(const std::string& typed, std::string* code, std::string* reason) {
  if (!parse_code(typed, code)) {
    *reason = "股票代码无效: " + typed;
    return nullptr;
  }
  database_interface* db = database();
  const date_stamp moment = replay_moment();
  const std::string on_day = stock_label(*code) + " 在 " + date_text(moment);
  if (db->is_day_unavailable(moment, code->c_str())) {
    *reason = on_day + " 没有数据 (尚未上市或停牌)";
    return nullptr;
  }
  stock_handle* stock = db->get_stock_handle(code->c_str());
  if (!stock) {
    *reason = on_day + " 没有数据";
    return nullptr;
  }
  clock()->ensure_stock_loaded(stock);
  if (db->get_handle_state(stock) == handle_without_data) {
    *reason = on_day + " 没有数据 (数据文件取不到)";
    return nullptr;
  }
  book_block book{};
  quote_header header{};
  db->get_quote(stock, &book, &header);
  if (header.state == STOCK_NOT_LISTED) {
    *reason = on_day + " 尚未上市";
    return nullptr;
  }
  if (header.state != STOCK_READY) {
    *reason = on_day + " 没有数据";
    return nullptr;
  }
  // Ready, yet no current tick and no first tick to come: the day's tick
  // file was missing or could not be read.
  if (header.ticks_so_far == 0 && db->get_adjacent_tick_time(stock, next_tick) == 0) {
    *reason = on_day + " 没有成交数据 (分笔数据缺失或无法读取)";
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> guard(names_lock_);
    watched_ = *code;
  }
  return stock;
}

std::string desk::watched() {
  std::lock_guard<std::mutex> guard(names_lock_);
  return watched_;
}

void desk::watch(const std::string& code) {
  std::lock_guard<std::mutex> guard(names_lock_);
  watched_ = code;
  if (std::find(watch_list_.begin(), watch_list_.end(), code) == watch_list_.end()) watch_list_.push_back(code);
}

bool desk::unwatch(const std::string& code) {
  std::lock_guard<std::mutex> guard(names_lock_);
  auto it = std::find(watch_list_.begin(), watch_list_.end(), code);
  if (it == watch_list_.end()) return false;
  watch_list_.erase(it);
  return true;
}

std::vector<std::string> desk::watch_list() {
  std::lock_guard<std::mutex> guard(names_lock_);
  return watch_list_;
}

bool desk::chart(stock_handle* stock, const std::string& code, int period, int days, chart_series* out,
                 std::string* reason) {
  database_interface* db = database();
  std::lock_guard<std::mutex> guard(chart_lock_);
  chart_info info{};
  out->moment = replay_moment();
  chart_bar* bars = db->get_chart_bars(stock, period, out->moment, days, &info);
  if (!bars || info.count <= 0) {
    db->release_buffer(bars);
    *reason = stock_label(code) + " 没有" + period_names[period] + "数据";
    return false;
  }
  out->bars.assign(bars, bars + info.count);
  out->info = info;
  db->release_buffer(bars);
  return true;
}
