/*
 * Starts child programs with posix_spawn and ends the current process, with or without exit
 * handlers. The result of start_process tells whether the spawn worked, not how the child fared.
 */
#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace platform {

bool start_process(const std::string& path, const std::vector<std::string>& args,
                   const std::string& working_dir, bool wait) noexcept {
  try {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Applied in the child before it executes path, so the caller's directory stays put and a
    // relative path is looked up from working_dir.
    if (!working_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
    pid_t pid = 0;
    int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    if (wait) {
      int status = 0;
      // A signal can interrupt waitpid, so EINTR alone repeats it.
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    return true;
  } catch (...) {
    return false;
  }
}

void exit_process(int code) noexcept { std::exit(code); }

void terminate_process(int code) noexcept { std::_Exit(code); }

}  // namespace platform
