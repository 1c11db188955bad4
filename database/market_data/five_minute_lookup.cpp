#include "database/market_data/five_minute_lookup.h"

#include <string>

#include "database/market_data/data_file_path.h"
#include "database/market_data/market_ranges.h"
#include "database/market_data/market_file_readers.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "support/packed_file.h"

namespace {

const five_minute_month* load_month(const market_data_access& access, stock_five_minute_cache* stock,
                                    date_stamp date, const char* code) {
  std::string local, url;
  data_file_path(date, code, data_kind::m5, access.market, &local, &url);
  const std::uint64_t now = platform::tick_count_ms();
  if (stock->failed.recent(local, now)) return nullptr;  // shown already
  if (!access.fetch || !access.fetch(local, url)) {
    stock->failed.note(local, now);
    const std::string text = "加载数据信息 " + url + " 失败!";
    platform::show_message(database_caption, text.c_str(), platform::MB_OK);
    return nullptr;
  }
  stock->failed.forget(local);
  std::vector<std::uint8_t> content;
  if (!read_packed_file(local, &content)) return nullptr;
  five_minute_month month;
  month.year = date.year();
  month.month = date.month();
  month.records = records_of<five_minute_record>(content);
  // A bar outside what the market can hold: the file is damaged and counts
  // as unreadable (not kept, not read again within the interval).
  for (const five_minute_record& r : month.records)
    for (const bar_record& bar : r.bars)
      if (!bar_within_market(bar)) {
        stock->failed.note(local, now);
        return nullptr;
      }
  stock->months.push_back(std::move(month));
  return &stock->months.back();
}

}  // namespace

bool read_five_minute_bars(const market_data_access& access, stock_five_minute_cache* stock, date_stamp date,
                           const char* code, std::vector<bar_record>* bars) {
  if (!valid_code_text(code)) return false;
  stock_five_minute_cache call_only;
  if (!stock) stock = &call_only;

  const five_minute_month* month = nullptr;
  for (const five_minute_month& m : stock->months)
    if (m.year == date.year() && m.month == date.month()) month = &m;
  if (!month) month = load_month(access, stock, date, code);
  if (!month) return false;

  const date_key key = date.date_key();
  for (const five_minute_record& r : month->records) {
    if (r.date.key() != key) continue;
    if (bars) bars->insert(bars->begin(), std::begin(r.bars), std::end(r.bars));
    return true;
  }
  return false;
}
