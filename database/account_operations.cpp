#include "database/account_operations.h"

// The simulated account's operations are not part of the module yet: they
// answer their neutral result.
namespace account_ops {

void run_matching_now() {}
bool submit_order(order_record*, int) { return false; }
int get_settings(account_settings*) { return 0; }
void set_settings(const account_settings*) {}
trade_record* get_trade_history(std::uint32_t, std::uint32_t, int* count) {
  if (count) *count = 0;
  return nullptr;
}
bool delete_trade_history(std::uint32_t, std::uint32_t) { return false; }
position_record* get_positions(int* count) {
  if (count) *count = 0;
  return nullptr;
}
order_record* get_pending_orders(int* count) {
  if (count) *count = 0;
  return nullptr;
}
std::int64_t get_total_assets() { return 0; }
void reset_account() {}
int get_remaining_days() { return 0; }
int get_fund_curve(fund_point*) { return 0; }

}  // namespace account_ops
