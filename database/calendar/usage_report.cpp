/*
 * Tells the herald which user is in which run mode on which day, asking the sign-in module for the
 * name at each report.
 */
#include "database/calendar/usage_report.h"

#include <cstdio>
#include <cstring>

#include "database/module_state.h"
#include "database/calendar/run_state.h"
#include "herald/herald_interface.h"
#include "signin/signin_interface.h"
#include "signin/user_info.h"

std::string signed_in_user_name() {
  host_interface* host = the_module().host;
  auto* signin_module = static_cast<signin*>(host ? host->get_module(MODULE_SIGNIN) : nullptr);
  user_info info{};
  if (signin_module) signin_module->get_user_info(&info);
  // strnlen stops at the end of the field, so a name that fills it needs no terminator; the zeroed
  // record yields an empty name.
  return std::string(info.user_name, strnlen(info.user_name, sizeof info.user_name));
}

void report_user_action(const day_date& day) {
  host_interface* host = the_module().host;
  auto* herald = static_cast<herald_interface*>(host ? host->get_module(MODULE_HERALD) : nullptr);
  if (!herald) return;
  char date_text[16];
  // 2015-06-03 becomes "20150603".
  std::snprintf(date_text, sizeof date_text, "%04u%02u%02u", unsigned(day.year), unsigned(day.month),
                unsigned(day.day));
  herald->report_user_action(signed_in_user_name().c_str(), the_module().run.run_mode.load(), date_text);
}
