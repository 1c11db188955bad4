#include "database/stocks/tick_loading.h"

#include <string>

#include "database/market_data/data_file_path.h"
#include "database/market_data/market_of_code.h"
#include "database/market_data/market_ranges.h"
#include "database/stocks/stock_data.h"
#include "database/stocks/stock_days.h"
#include "database/market_data/tick_decoder.h"
#include "support/packed_file.h"

namespace {

void mark_missing(stock_data* stock) {
  if (stock && stock->header.state != STOCK_NOT_LISTED) stock->header.state = STOCK_DATA_MISSING;
}

}  // namespace

bool load_ticks(const market_data_access& access, date_stamp date, const char* code,
                std::vector<tick_record>* ticks, stock_data* stock) {
  std::string local, url;
  if (!data_file_path(date, code, data_kind::fenbi, access.market, &local, &url)) return false;
  if (stock && !stock_has_data_on(*stock, date, access)) {
    mark_missing(stock);
    return false;
  }
  if (!access.fetch || !access.fetch(local, url)) {
    mark_missing(stock);
    return false;
  }
  if (stock) {
    stock->header.state = STOCK_READY;
    if (!ticks->empty()) return true;
  }
  std::vector<std::uint8_t> content;
  if (!read_packed_file(local, &content)) return false;
  const std::size_t before = ticks->size();
  if (!decode_ticks(content, ticks)) return false;
  // Ticks beyond what the market can hold: the file is damaged and counts
  // as unreadable; nothing of it is kept.
  const bool index = stock ? stock->is_index() : market_of_code(code, access.market) == "zs";
  if (!ticks_within_market(ticks->data() + before, ticks->size() - before, index)) {
    ticks->resize(before);
    return false;
  }
  return true;
}
