// Runs the database's start-up sequence (server list, version check,
// calendar) against whatever general.cfg of TARSEL_PROGRAM_DIR names, with a
// recording herald, and prints what it found:
//   wt <entries>, dx <entries>, days <count> <first> <last>, host <url|none>,
//   herald <calls>
#include <cstdio>
#include <memory>

#include "database/calendar/calendar_state.h"
#include "database/calendar/server_list.h"
#include "database/module_state.h"
#include "database/tests/recording_modules.h"
#include "database/calendar/trading_calendar_object.h"
#include "platform/files.h"
#include "support/data_server_groups.h"
#include "tests/fakes/fake_host.h"

int main() {
  fake_host host;
  recording_herald herald;
  host.set_module(MODULE_HERALD, &herald);
  std::unique_ptr<trading_calendar> calendar(create_trading_calendar(&host, nullptr));

  std::printf("wt");
  for (const auto& h : wt_hosts()) std::printf(" %s", h.c_str());
  std::printf("\ndx");
  for (const auto& h : dx_hosts()) std::printf(" %s", h.c_str());
  const auto& days = the_module().calendar.days;
  std::printf("\ndays %zu", days.size());
  if (!days.empty()) std::printf(" %u %u", unsigned(days.front().key()), unsigned(days.back().key()));
  const char* current = calendar->current_data_host();
  std::printf("\nhost %s\nadjust %d\norder", current ? current : "none", calendar->get_price_adjustment());
  for (int i = 0; const char* h = data_host_at(i); ++i) std::printf(" %s", h);
  std::printf("\n");
  for (const auto& call : herald.calls()) {
    // The version check gets the downloaded list; it is gone afterwards.
    bool is_check = call.rfind("version_check ", 0) == 0;
    std::printf("herald %s\n", is_check ? (platform::file_exists(call.substr(14)) ? "version_check kept" : "version_check")
                                        : call.c_str());
  }
  return 0;
}
