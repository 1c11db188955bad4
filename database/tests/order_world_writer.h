// What a writer program of the crash tests runs against: the other modules
// as test doubles on a host, the module bound to user "crash" in the
// order world (account_order_world.h), message boxes answered silently.
// One per writer process, made first in main().
#pragma once

#include "database/tests/account_order_world.h"
#include "database/tests/recording_modules.h"
#include "platform/message_box.h"
#include "tests/fakes/fake_host.h"

struct order_world_writer {
  fake_host host;
  recording_herald herald;
  fake_signin user{"crash"};
  settable_schedule schedule;

  order_world_writer() {
    platform::set_message_presenter(&silent, nullptr);
    host.set_module(MODULE_HERALD, &herald);
    host.set_module(MODULE_SIGNIN, &user);
    host.set_module(MODULE_SCHEDULE, &schedule);
    enter_order_world(&host);
  }
  order_world_writer(const order_world_writer&) = delete;
  order_world_writer& operator=(const order_world_writer&) = delete;

 private:
  static int silent(void*, const char*, const char*, unsigned) { return platform::IDOK; }
};
