// schedule module: the replay clock. This one keeps the replay at 9:30:00
// of the calendar's current day and loads stocks on request.
#include "database/database_interface.h"
#include "schedule/schedule_interface.h"

namespace {

class schedule_instance final : public schedule_interface {
 public:
  explicit schedule_instance(host_interface* host) : host_(host) {}

  std::uint8_t get_replay_moment(date_stamp* out) override {
    if (!out) return 0;
    date_stamp day{};
    if (database_interface* db = database())
      if (trading_calendar* calendar = db->get_calendar()) calendar->current_day_date(&day);
    day.set_time(9, 30, 0);
    *out = day;
    return 1;
  }

  void ensure_stock_loaded(stock_handle* stock) override {
    database_interface* db = database();
    if (!db || !stock) return;
    if (db->get_handle_state(stock) == 3) db->load_stock(stock);  // 3: no stock data yet
  }

 private:
  database_interface* database() {
    return static_cast<database_interface*>(host_->get_module(MODULE_DATABASE));
  }

  host_interface* host_;
};

}  // namespace

TARSEL_MODULE_EXPORT super_interface* open_instance(host_interface* host) {
  try {
    return host ? new schedule_instance(host) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

TARSEL_MODULE_EXPORT void close_instance(super_interface* instance) { delete instance; }
