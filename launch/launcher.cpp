#include "launch/launcher.h"

#include "platform/files.h"
#include "platform/process.h"

void run_launcher(const std::string& program_dir) {
  const std::string updater = program_dir + "update/update";
  if (platform::file_exists(updater)) {
    // The updater keeps our working directory; none of these steps is checked.
    platform::start_process(updater, {}, std::string(), true);
    platform::delete_file(updater);
  }
  platform::start_process(program_dir + "center", {"-go"}, program_dir, false);
}
