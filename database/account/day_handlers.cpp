#include "database/account/day_handlers.h"

#include <atomic>
#include <cstring>
#include <string>

#include "database/account/account_resume.h"
#include "database/account/account_session.h"
#include "database/calendar/calendar_state.h"
#include "database/account/day_end.h"
#include "database/account/forced_sales.h"
#include "database/account/matching_worker.h"
#include "database/module_state.h"
#include "database/calendar/run_state.h"
#include "platform/debug_trace.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/sleep.h"
#include "signin/signin_interface.h"
#include "signin/user_info.h"

void advance_free_replay_day() {
  platform::debug_trace("[database] free replay day advance");
  calendar_state& c = the_module().calendar;
  const int index = c.index.load();
  if (index < c.count() - 1) {
    c.index = index + 1;
    return;
  }
  platform::show_message("提示", "交易日结束,请重新选择复盘时间", platform::MB_OK);
}

namespace {

constexpr std::uint64_t session_end_wait_ms = 2000;
constexpr std::uint32_t session_end_ask_ms = 50;
// The sign-in's first session check comes 5 s after it.
constexpr std::uint64_t session_check_grace_ms = 5000;

std::atomic<std::uint64_t> last_sign_in_ms{0};
std::atomic<bool> signed_in_once{false};

// Signin slot 7: false when nobody is signed in (or there is no sign-in
// module); otherwise the user's name in `name`.
bool someone_signed_in(std::string* name) {
  host_interface* host = the_module().host;
  auto* signin_module = static_cast<signin*>(host ? host->get_module(MODULE_SIGNIN) : nullptr);
  if (!signin_module) return false;
  user_info info{};
  if (signin_module->get_user_info(&info) != 0) return false;
  *name = std::string(info.user_name, strnlen(info.user_name, sizeof info.user_name));
  return true;
}

bool session_end_is_current() {
  const std::string bound = account_session_user();
  const std::uint64_t until = platform::tick_count_ms() + session_end_wait_ms;
  for (;;) {
    std::string name;
    if (!someone_signed_in(&name)) return true;
    if (name != bound || platform::tick_count_ms() >= until) return false;
    platform::sleep_ms(session_end_ask_ms);
  }
}

}  // namespace

void note_sign_in() {
  last_sign_in_ms = platform::tick_count_ms();
  signed_in_once = true;
}

void end_trading_on_session_end() {
  platform::debug_trace("[database] session end");
  if (!session_end_is_current()) {
    platform::debug_trace("[database] session end of an earlier session: nothing changes");
    return;
  }
  end_account_session();
}

void end_account_on_session_taken_over() {
  platform::debug_trace("[database] session taken over");
  if (signed_in_once.load() && platform::tick_count_ms() - last_sign_in_ms.load() < session_check_grace_ms) {
    platform::debug_trace("[database] session rejection within 5 s of a sign-in: nothing changes");
    return;
  }
  end_account_session();
}
