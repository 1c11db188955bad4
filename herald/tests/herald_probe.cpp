// Runs the real herald module's version check in a process of its own, for
// the paths that end the process.
//   herald_probe <server configuration file>
// Prints "returned <n>" when the check returns, and "exit handlers ran" from
// an exit handler (an orderly exit runs it; ending at once does not).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "herald/herald_interface.h"
#include "tests/fakes/fake_host.h"
#include "tests/fakes/module_library.h"

namespace {

void say(const std::string& line) {
  std::string text = line + "\n";
  if (::write(1, text.data(), text.size()) < 0) std::abort();
}

void on_exit_handler() { say("exit handlers ran"); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::atexit(on_exit_handler);
  fake_host host;
  module_library lib("herald.so");
  if (!lib.loaded()) {
    say("not loaded: " + lib.error());
    return 3;
  }
  auto* herald = static_cast<herald_interface*>(lib.open(&host));
  if (!herald) return 4;
  herald->report_login("probe");  // the sender is busy while the check runs
  bool result = herald->run_version_check(argv[1]);
  say("returned " + std::to_string(result ? 1 : 0));
  lib.close(herald);
  return 0;
}
