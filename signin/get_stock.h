// The sign-in module's instance: who is signed in, the user's stock pool
// and the code sets behind get_market. A new instance per open_instance.
//
// Threads: login, logout and the pool operations run on their callers'
// threads and are not made concurrent by their callers (sign-in and
// sign-out are not concurrent with each other or with a pool copy).
// get_market and md5_hex may be called from any thread at any time. The
// session watchdog and the broadcaster threads are joined by the time the
// destructor returns; the destructor sends no report and no broadcast.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "signin/broadcasters.h"
#include "signin/market_sets.h"
#include "signin/session_watchdog.h"
#include "signin/signin_interface.h"
#include "signin/stock_entry.h"
#include "signin/user_info.h"

// What a test may change; the module uses the defaults.
struct get_stock_options {
  watchdog_timing timing;
  // The 12-hex-digit machine address sent with the sign-in ("" for none);
  // null: the machine's own.
  std::function<std::string()> hardware_address;
};

class get_stock final : public signin {
 public:
  explicit get_stock(host_interface* host, get_stock_options options = get_stock_options());
  ~get_stock() override;
  get_stock(const get_stock&) = delete;
  get_stock& operator=(const get_stock&) = delete;

  int on_message(int code, int param) override;                      // slot 1
  bool login(const char* user_name, const char* password) override;  // slot 2
  int get_stock_pool(stock_entry* out, unsigned max_count) override;  // slot 3
  int get_version() override;                                         // slot 4
  int copy_stock_pool(stock_entry* out, unsigned max_count) override; // slot 5
  void logout() override;                                             // slot 6
  int get_user_info(user_info* out) override;                         // slot 7
  unsigned md5_hex(const char* text, char* out, unsigned max_length) override;  // slot 8
  int get_market(int code) override;                                  // slot 9

 private:
  bool server_login(const char* user_name, const char* password);
  bool builtin_login();
  // Fills the pool and the code sets from the lists of the data server the
  // database module names (calendar slot 9; none: the local lists as they
  // are).
  void load_lists();
  std::string data_server_base_url() const;
  void sign_out();

  // The fields, in the order the instance keeps them.
  std::vector<stock_entry> pool_;
  market_sets markets_;
  broadcaster_pool broadcasters_;  // before the watchdog: outlives it
  session_watchdog watchdog_;
  std::string version_;  // "major.minor"; nothing fills it
  int lists_pending_ = 1;
  std::atomic<bool> signed_in_{false};  // read by other modules' threads (slot 7) during a sign-out
  host_interface* const host_;
  std::string user_name_;
  std::string data_server_url_;  // set only by the built-in sign-in reply
  std::string session_;
  std::function<std::string()> hardware_address_;
};
