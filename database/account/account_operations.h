// The account and order operations of the database instance (orders,
// matching, settings, positions, trades, fund curve). The instance's table
// slots call these. The settings, the total assets, the remaining days and
// order placement need an open account (account_session.h): before it,
// get_settings answers 0 and leaves `out` alone, set_settings and
// submit_order do nothing, the others answer 0. The file operations act on
// the bound account only.
#pragma once

#include "database/database_interface.h"

namespace account_ops {

void run_matching_now();                                                          // slot 14
bool submit_order(order_record* order, int action);                               // slot 15
int get_settings(account_settings* out);                                          // slot 16
void set_settings(const account_settings* in);                                    // slot 17
trade_record* get_trade_history(std::uint32_t from, std::uint32_t to, int* count);  // slot 18
bool delete_trade_history(std::uint32_t from, std::uint32_t to);                  // slot 19
position_record* get_positions(int* count);                                       // slot 20
order_record* get_pending_orders(int* count);                                     // slot 21
std::int64_t get_total_assets();                                                  // slot 22
void reset_account();                                                             // slot 25
int get_remaining_days();                                                         // slot 26
int get_fund_curve(fund_point* buffer);                                           // slot 35
bool cancel_pending_order(int position, const order_record* order);               // slot 40
int get_cost_settings(cost_settings* out);                                        // slot 41
bool set_cost_settings(const cost_settings* in);                                  // slot 42

}  // namespace account_ops
