// center: the host program. Run as "center -go" (the launcher does).
#include "center/module_host.h"
#include "center/startup_check.h"
#include "platform/command_line.h"
#include "platform/message_box.h"
#include "platform/program_path.h"
#include "platform/termination_signals.h"

int main() {
  if (!has_go_option(platform::command_line())) {
    platform::show_message(startup_error_caption, startup_error_text, platform::MB_OK | platform::MB_ICONERROR);
    return 0;
  }
  // Before the modules load: Ctrl-C, a kill or a closed terminal
  // end the program the way its quit command does (the user interface
  // waits for the request).
  platform::catch_termination_signals();
  module_host host(platform::program_dir());
  return host.run();
}
