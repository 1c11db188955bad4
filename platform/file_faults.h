// Faults of the durable file steps, for tests only: the one seam where a
// crash, a power loss or a full disk is injected, whatever module writes.
// Off unless the environment asks for it:
//
//   TARSEL_TEST_CRASH_AT=<k>     the process ends (_Exit(86)) just before
//                                its k-th step (a write, a flush, a rename,
//                                a removal), as a kill there would;
//   TARSEL_TEST_POWER_LOSS=1     with it, what was not yet flushed is undone
//                                first: unflushed writes, and renames and
//                                removals whose directory was not flushed;
//   TARSEL_TEST_FAULT_FILE=<p>   while the file <p> holds "ENOSPC" or "EIO",
//                                every write and flush fails with that error.
//
// The backends call these around each step; nothing else needs them.
#pragma once

#include <string>

namespace platform::file_faults {

enum class step { write, flush, rename, remove, flush_directory };

// Before a step on `path`: ends the process when this is the step to crash
// at. Answers the error to fail the step with (0: go on).
int before_step(step kind, const std::string& path) noexcept;

// Records, for the power-loss model, that `path` is about to change without
// a flush yet (its durable content is kept the first time), that its data
// was flushed, that its directory was flushed, and that a rename put `to`
// in place (the target's earlier content comes back on a power loss before
// the directory is flushed).
void note_changing(const std::string& path, bool data_changes, bool name_changes) noexcept;
void note_flushed(const std::string& path) noexcept;
void note_directory_flushed(const std::string& directory) noexcept;

// The steps taken so far in this process (for tests that count them).
long steps_taken() noexcept;

// For tests that stop a program inside their own process: from step
// number `step` on, every step fails with `error` (0 or a step of 0: none
// fails). A failed step leaves the files as a crash before it would.
void fail_from_step(long step, int error) noexcept;

// Undoes what was not yet flushed, as a power loss would, and forgets it
// (needs TARSEL_TEST_POWER_LOSS=1 before the first step).
void lose_unflushed() noexcept;

}  // namespace platform::file_faults
