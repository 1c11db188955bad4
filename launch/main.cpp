// launch: what the desktop shortcut runs. Never shows anything; exits 0.
#include "launch/launcher.h"
#include "platform/program_path.h"

int main() {
  const std::string dir = platform::program_dir();
  if (!dir.empty()) run_launcher(dir);
  return 0;
}
