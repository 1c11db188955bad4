// The launcher: runs a pending updater once, then starts the host.
#pragma once

#include <string>

// Runs "<program_dir>update/update" when it exists (waits for it, then
// deletes it), then starts "<program_dir>center -go" in `program_dir`
// without waiting. Every failure is silent.
void run_launcher(const std::string& program_dir);
