// Processes: starting others, ending this one.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Starts `path` with `args` (not including the program itself) in
// `working_dir` (empty: the caller's). No shell is involved. The child
// inherits the environment and the standard streams, and no other open
// descriptors of ours. True when the process was started.
// With `wait` the call returns once the child has ended.
bool start_process(const std::string& path, const std::vector<std::string>& args,
                   const std::string& working_dir, bool wait) noexcept;

// Ends the process the orderly way: exit handlers run.
[[noreturn]] void exit_process(int code) noexcept;

// Ends the process at once: no exit handler runs, nothing is flushed.
[[noreturn]] void terminate_process(int code) noexcept;

}  // namespace platform
