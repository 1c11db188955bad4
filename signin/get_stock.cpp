// The pool, identity and market operations of the sign-in instance; the
// sign-in itself is in login.cpp.
#include "signin/get_stock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "database/database_interface.h"
#include "herald/herald_interface.h"
#include "platform/hardware_address.h"
#include "signin/md5_digest.h"
#include "signin/stock_lists.h"
#include "support/leading_integer.h"

namespace {

// Copies at most `field_size - 1` bytes of `text` and a terminator.
void copy_cut(char* field, std::size_t field_size, const std::string& text) {
  const std::size_t n = std::min(text.size(), field_size - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

}  // namespace

get_stock::get_stock(host_interface* host, get_stock_options options)
    : watchdog_(options.timing, &broadcasters_),
      host_(host),
      hardware_address_(options.hardware_address ? std::move(options.hardware_address)
                                                 : std::function<std::string()>(platform::hardware_address)) {}

get_stock::~get_stock() {
  // Never free the instance under a running watchdog. The host is unloading
  // the modules by now, so nothing is broadcast any more.
  watchdog_.stop(false);
  broadcasters_.close();
}

int get_stock::on_message(int, int) { return 0; }

int get_stock::get_stock_pool(stock_entry* out, unsigned max_count) {
  try {
    if (!signed_in_) return -1;
    if (lists_pending_ == 1 && pool_.empty()) {
      load_lists();
      lists_pending_ = 0;
    }
    if (pool_.empty()) {
      std::fputs("stock pool is empty\n", stdout);
      std::fflush(stdout);
      return -1;
    }
    if (out && max_count != 0) {
      const std::size_t n = std::min<std::size_t>(max_count, pool_.size());
      std::memcpy(out, pool_.data(), n * sizeof(stock_entry));
      return static_cast<int>(n);
    }
    return static_cast<int>(pool_.size());
  } catch (...) {
    return -1;
  }
}

int get_stock::get_version() {
  if (!signed_in_) return -1;
  const std::size_t dot = version_.find('.');
  if (dot == std::string::npos) return 0;
  const std::string_view text(version_);
  return leading_integer(text.substr(0, dot), leading_blanks::refused, leading_sign::accepted) * 100 +
         leading_integer(text.substr(dot + 1), leading_blanks::refused, leading_sign::accepted);
}

int get_stock::copy_stock_pool(stock_entry* out, unsigned max_count) {
  if (!signed_in_) return -1;
  if (max_count == 0) return static_cast<int>(pool_.size());
  if (!out) return -1;  // the contract asks for a buffer; refuse rather than write through null
  const std::size_t n = std::min<std::size_t>(max_count, pool_.size());
  if (n) std::memcpy(out, pool_.data(), n * sizeof(stock_entry));
  return static_cast<int>(n);
}

void get_stock::logout() {
  try {
    sign_out();
  } catch (...) {
  }
}

void get_stock::sign_out() {
  if (!signed_in_) return;
  // Nobody is signed in from here on, before the session's messages go
  // out: a receiver that asks slot 7 on MSG_SESSION_END finds -1 and so
  // knows the message ends the session it holds (the database lets the
  // account go only then). A running watchdog announces MSG_SESSION_END on
  // its way out; every message of this session is delivered before the
  // sign-out returns, so that none reaches the modules after the next
  // user's MSG_LOGIN.
  signed_in_ = false;
  watchdog_.stop(true);
  broadcasters_.wait_all();
  if (host_) {
    if (auto* herald = static_cast<herald_interface*>(host_->get_module(MODULE_HERALD)))
      herald->report_logout(user_name_.c_str());
  }
  lists_pending_ = 1;
  std::vector<stock_entry>().swap(pool_);  // empties it and gives its storage back
}

int get_stock::get_user_info(user_info* out) {
  if (!signed_in_ || !out) return -1;
  std::memset(out, 0, sizeof *out);
  copy_cut(out->session, sizeof out->session, session_);
  copy_cut(out->user_name, sizeof out->user_name, user_name_);
  copy_cut(out->data_server_url, sizeof out->data_server_url, data_server_url_);
  return 0;
}

unsigned get_stock::md5_hex(const char* text, char* out, unsigned max_length) {
  try {
    if (!text) return 0;
    const std::string digest = md5_hex_digest(text);
    if (!out) return static_cast<unsigned>(digest.size());
    const std::size_t n = std::min<std::size_t>(digest.size(), max_length);
    std::memcpy(out, digest.data(), n);
    return static_cast<unsigned>(n);
  } catch (...) {
    return 0;
  }
}

int get_stock::get_market(int code) {
  try {
    return markets_.market_of(code);
  } catch (...) {
    return MARKET_NONE;
  }
}

std::string get_stock::data_server_base_url() const {
  if (!host_) return std::string();
  auto* database = static_cast<database_interface*>(host_->get_module(MODULE_DATABASE));
  if (!database) return std::string();
  trading_calendar* calendar = database->get_calendar();
  if (!calendar) return std::string();
  // Slot 9 is the calendar's last: a database built to the contract has no
  // other. When a data server is down, the database names the next one here.
  const char* base = calendar->current_data_host();
  return base ? std::string(base) : std::string();
}

void get_stock::load_lists() { load_stock_lists(data_server_base_url(), &pool_, &markets_); }
