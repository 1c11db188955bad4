// The broker's costs of the account (database/cost_settings.h): read and
// set through the database's slots 41 and 42, which only a database that
// answers 43 or more to MSG_DATABASE_SLOT_COUNT has.
#include <string>

#include "database/account/account_ranges.h"
#include "database/cost_settings.h"
#include "database/date_key.h"
#include "support/dated_fees.h"
#include "database/database_interface.h"
#include "gui/desk/desk.h"
#include "gui/desk/trade_fees_file.h"

bool desk::cost_settings_of(cost_settings* out) {
  database_interface* db = database();
  if (!db || !database_has(42)) return false;
  return db->get_cost_settings(out) == 1;
}

trade_rates desk::rates_now(const account_settings& s) {
  trade_rates rates{s.commission_rate, s.stamp_tax_rate, s.stamp_tax_sell_only};
  cost_settings c{};
  if (!cost_settings_of(&c)) return rates;
  rates.min_commission = c.min_commission;
  rates.transfer_fee_rate = c.transfer_fee_rate;
  const std::uint32_t day = calendar_day(s.current_day);
  if (c.fees_by_date == 1 && day != 0)
    rates = with_dated_fees(rates, date_key_year(day) * 10000u + date_key_month(day) * 100u + date_key_day(day));
  return rates;
}

std::vector<std::int32_t> desk::trade_fees() { return read_trade_fees(account_user()); }

bool desk::is_cost_key(const std::string& key) {
  return key == "min_commission" || key == "transfer_fee" || key == "fees_by_date" || key == "broker";
}

desk_result desk::set_cost(const std::string& key, int value) {
  database_interface* db = database();
  cost_settings c{};
  if (!db || !database_has(42) || !cost_settings_of(&c))
    return desk_result::refused("这个数据库没有券商费率设置 (最低佣金、过户费、按日期收费)");
  const std::string given = ": " + key + " " + std::to_string(value);
  if (key == "broker") {
    c = broker_costs;
  } else if (key == "min_commission" && in_account_range(account_value::min_commission, value)) {
    c.min_commission = value;
  } else if (key == "transfer_fee" && in_account_range(account_value::transfer_fee_rate, value)) {
    c.transfer_fee_rate = value;
  } else if (key == "fees_by_date" && in_account_range(account_value::fees_by_date, value)) {
    c.fees_by_date = std::uint8_t(value);
  } else {
    if (key == "min_commission") return desk_result::refused("最低佣金须为 0 到 100000 分之间的整数" + given);
    if (key == "transfer_fee") return desk_result::refused("过户费率须为 0 到 10000 之间的整数 (千万分之几)" + given);
    return desk_result::refused("fees_by_date 须为 0 (用自己的印花税与过户费) 或 1 (按回放日期)" + given);
  }
  cost_settings now{};
  cost_settings_of(&now);
  const bool same = now.min_commission == c.min_commission && now.transfer_fee_rate == c.transfer_fee_rate &&
                    now.fees_by_date == c.fees_by_date;
  // Pending orders hold back what the costs in force charge.
  if (!same && !pending_orders().empty()) return desk_result::refused("有未成交的委托, 不能修改费率 (请先撤单)");
  if (!same && !db->set_cost_settings(&c)) return desk_result::refused("券商费率未能修改");
  announce(desk_event_kind::mode);  // the settings travel with the mode
  announce(desk_event_kind::account);
  return desk_result::done();
}
