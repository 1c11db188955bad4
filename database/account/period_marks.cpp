#include "database/account/period_marks.h"

#include <vector>

#include "database/module_state.h"
#include "database/trade_record.h"

void mark_period_start(bool forget_previous) {
  database_module_state& m = the_module();
  period_mark before{};
  const bool had = m.store.read_period_mark(&before);
  period_mark mark{};
  mark.history_count = m.store.history_count();
  const int points = m.store.read_fund_curve(nullptr);
  mark.fund_points = points > 0 ? std::uint32_t(points) : 0;
  if (had && !forget_previous) {
    mark.previous_history_count = before.history_count;
    mark.previous_fund_points = before.fund_points;
  }
  m.store.write_period_mark(mark);
}

void move_period_mark_for_deletion(const std::vector<trade_record>& all, std::uint32_t from, std::uint32_t to) {
  database_module_state& m = the_module();
  period_mark mark{};
  if (!m.store.read_period_mark(&mark)) return;
  // The deleted records among the first `count` ones.
  auto deleted_before = [&](std::uint32_t count) {
    std::uint32_t n = 0;
    for (std::size_t i = 0; i < all.size() && i < count; ++i) {
      const std::uint32_t day = all[i].trade_date;
      if (day >= from && day <= to) ++n;
    }
    return n;
  };
  mark.history_count -= deleted_before(mark.history_count);
  if (mark.previous_history_count != no_period_mark)
    mark.previous_history_count -= deleted_before(mark.previous_history_count);
  m.store.write_period_mark(mark);
}

bool read_period_mark(period_mark* out) {
  database_module_state& m = the_module();
  platform::recursive_guard guard(m.orders_lock);
  return m.store.read_period_mark(out);
}
