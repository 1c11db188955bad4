// The desk's stocks on the replay day: found out and loaded on the loading
// workers (stock_loads.h), so that no command waits on the network.
#include <cstdio>

#include "database/book_block.h"
#include "database/database_interface.h"
#include "database/quote_header.h"
#include "gui/desk/desk.h"
#include "gui/desk/desk_text.h"
#include "gui/text_parsing.h"
#include "schedule/schedule_interface.h"

namespace {

// database slot 34: 0 = the next tick.
constexpr int next_tick = 0;

thread_local desk::action_scope* t_action = nullptr;
thread_local bool t_no_wait = false;

}  // namespace

desk::action_scope::action_scope() : outer_(t_action) { t_action = this; }
desk::action_scope::~action_scope() { t_action = outer_; }
void desk::action_scope::note(const std::string& code) {
  for (const std::string& c : coming_)
    if (c == code) return;
  coming_.push_back(code);
}

desk::no_wait_scope::no_wait_scope() : outer_(t_no_wait) { t_no_wait = true; }
desk::no_wait_scope::~no_wait_scope() { t_no_wait = outer_; }

// On a loading worker.
void desk::find_stock_day(stock_day* found) {
  database_interface* db = database();
  schedule_interface* c = clock();
  if (!db || !c) {
    found->unavailable = true;
    return;
  }
  const date_stamp moment = replay_moment();
  if (db->is_day_unavailable(moment, found->code.c_str())) {
    found->unavailable = true;
    // Loading tells whether the files could not be had (a stock not listed
    // yet loads without fetching).
    if (stock_handle* stock = db->get_stock_handle(found->code.c_str())) {
      c->ensure_stock_loaded(stock);
      found->files_refused = db->get_handle_state(stock) == HANDLE_NO_STOCK_DATA;
    }
    return;
  }
  found->handle = db->get_stock_handle(found->code.c_str());
  if (!found->handle) {
    found->unavailable = true;
    return;
  }
  c->ensure_stock_loaded(found->handle);
  found->files_refused = db->get_handle_state(found->handle) == HANDLE_NO_STOCK_DATA;
}

// On a loading worker: the page and the console hear that the stock's data
// is in (or could not be had).
void desk::announce_loaded(const stock_day& found) {
  // Told when the stock's data came for the day, or when someone heard it
  // was coming; a check of a stock already in tells nothing.
  {
    std::lock_guard<std::mutex> guard(names_lock_);
    const bool told = told_coming_.erase(found.code) > 0;
    if (!told && found.finds > 1) return;
  }
  desk_event e;
  e.kind = desk_event_kind::downloads;
  e.download_text = stock_label(found.code) + (found.files_refused ? " 的数据文件取不到" : " 的数据已就绪");
  e.code = found.code;
  feed_.publish(e);
}

stock_day desk::stock_on_day(const std::string& code) {
  const std::uint32_t day = replay_moment().date_key();
  database_interface* db = database();
  // A finding whose stock is loaded still holds; one whose stock was let go
  // since (the replay day changed) does not.
  auto holds = [&](const stock_day& f) {
    if (!f.done) return false;
    if (!f.handle || f.files_refused || f.unavailable) return true;
    return db && db->get_handle_state(f.handle) != HANDLE_NO_STOCK_DATA;
  };
  // A command finds out anew (a file may have come, or gone); an event
  // stream's writer takes what was found last.
  stock_day found = loads_.ask(code, day, !t_no_wait);
  if (t_no_wait) {
    if (holds(found)) return found;
    loads_.ask(code, day, true);
    found.done = false;
    return found;
  }
  const stock_day fresh =
      loads_.wait(found, std::chrono::steady_clock::now() + std::chrono::milliseconds(download_notice_ms));
  if (fresh.done && fresh.finds > found.finds) return fresh;
  // Not found anew in time: what was found before holds while the stock
  // stays loaded (only its freshness check is on its way).
  if (holds(found) && found.handle) return found;
  found.done = false;
  if (t_action) t_action->note(code);
  {
    std::lock_guard<std::mutex> guard(names_lock_);
    told_coming_.insert(code);
  }
  desk_event e;
  e.kind = desk_event_kind::downloads;
  e.download_text = downloading_text + stock_label(code) + " 的数据 …";
  e.code = code;
  e.coming = true;
  feed_.publish(e);
  return found;
}

bool desk::wait_for_stock(const std::string& code, std::chrono::steady_clock::time_point until) {
  const std::uint32_t day = replay_moment().date_key();
  const stock_day seen = loads_.ask(code, day, false);
  if (seen.done) return true;
  return loads_.wait(seen, until).done;
}

bool desk::data_files_refused(const std::string& code) {
  const stock_day found = stock_on_day(code);
  return found.done && found.files_refused;
}

std::vector<std::string> desk::download_lines() {
  std::vector<std::string> lines;
  database_interface* db = database();
  if (!db || !database_has(43)) return lines;
  char text[4096];
  if (db->get_downloads(text, sizeof text) <= 0) return lines;
  std::string all = text;
  std::size_t from = 0;
  while (from < all.size()) {
    std::size_t to = all.find('\n', from);
    if (to == std::string::npos) to = all.size();
    const std::string line = all.substr(from, to - from);
    from = to + 1;
    char name[1024] = {0};
    unsigned long long received = 0, expected = 0;
    if (std::sscanf(line.c_str(), "%1023s %llu %llu", name, &received, &expected) != 3) continue;
    std::string shown = std::string(name) + " " + std::to_string((received + 1023) / 1024) + " KB";
    if (expected > 0) shown += " / " + std::to_string((expected + 1023) / 1024) + " KB";
    lines.push_back(shown);
  }
  return lines;
}

stock_handle* desk::open_stock(const std::string& typed, std::string* code, std::string* reason) {
  if (!parse_code(typed, code)) {
    *reason = "股票代码无效: " + typed;
    return nullptr;
  }
  database_interface* db = database();
  const date_stamp moment = replay_moment();
  const std::string on_day = stock_label(*code) + " 在 " + date_text(moment);
  const stock_day found = stock_on_day(*code);
  if (!found.done) {
    *reason = downloading_text + stock_label(*code) + " 的数据 …";
    return nullptr;
  }
  if (found.unavailable) {
    *reason = on_day + (found.files_refused ? " 没有数据 (数据文件取不到)" : " 没有数据 (尚未上市或停牌)");
    return nullptr;
  }
  stock_handle* stock = found.handle;
  if (!stock) {
    *reason = on_day + " 没有数据";
    return nullptr;
  }
  if (found.files_refused || db->get_handle_state(stock) == HANDLE_NO_STOCK_DATA) {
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
  return stock;
}

void desk::tell_download_progress() {
  const std::vector<std::string> coming = loads_.coming();
  if (coming.empty()) return;
  desk_event e;
  e.kind = desk_event_kind::downloads;
  e.coming = true;
  e.code = coming.front();
  std::string names;
  for (const std::string& code : coming) names += (names.empty() ? "" : ", ") + stock_label(code);
  e.download_text = downloading_text + names + " 的数据";
  const std::vector<std::string> files = download_lines();
  for (std::size_t i = 0; i < files.size(); ++i) e.download_text += (i == 0 ? ": " : ", ") + files[i];
  feed_.publish(e);
}
