// The account session's state: whose account is bound, why it is refused,
// its damaged files and the account lock. A member of the module state
// (module_state.h); account_session.cpp alone reads and writes it.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "database/account/account_check.h"
#include "database/account/account_lock.h"
#include "database/account_state.h"

// Guarded by orders_lock, except `open`, which is also read without it.
struct account_session_state {
  std::string user;  // the signed-in user the session belongs to; "" none
  int refusal = ACCOUNT_NO_USER;  // a refusal code, or ACCOUNT_NO_USER when not refused
  std::string reason;
  std::vector<account_file_damage> damaged;
  account_lock lock;
  std::atomic<bool> open{false};
};
