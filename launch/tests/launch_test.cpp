// The real launcher, started as a process, with scripts in place of the
// updater and the host that record what they saw.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/test_support/scratch_dir.h"
#include "tests/test_support/subprocess.h"

namespace {

using test_support::scratch_dir;

// The host stand-in writes, in one rename, its working directory, its
// arguments, whether the updater file still existed, and the updater's record.
const char* const fake_center =
    "#!/bin/sh\n"
    "d=\"$TARSEL_PROGRAM_DIR\"\n"
    "{ echo \"center cwd=$(pwd) args=$*\"\n"
    "  [ -e \"${d}update/update\" ] && echo 'updater file still there'\n"
    "  [ -e \"${d}updater.log\" ] && sed 's/^/seen: /' \"${d}updater.log\"\n"
    "} > \"${d}center.tmp\"\n"
    "mv \"${d}center.tmp\" \"${d}center.log\"\n";

// The updater stand-in takes its time, then records its working directory.
const char* const fake_updater =
    "#!/bin/sh\n"
    "sleep 0.3\n"
    "echo \"updater cwd=$(pwd) args=$#\" > \"${TARSEL_PROGRAM_DIR}updater.log\"\n";

// Waits (bounded) for the host stand-in's record.
std::string wait_for_center_log(const scratch_dir& program) {
  for (int i = 0; i < 200; ++i) {
    std::string log = program.read("center.log");
    if (!log.empty()) return log;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return std::string();
}

test_support::process_result run_launch(const scratch_dir& program, const scratch_dir& elsewhere) {
  test_support::process_options options;
  options.env = {{"TARSEL_PROGRAM_DIR", program.path()}};
  options.working_dir = elsewhere.path();
  return test_support::run_process(test_support::build_program_dir() + "launch", options);
}

std::string without_slash(std::string dir) {
  dir.pop_back();
  return dir;
}

TEST(launch, runs_the_updater_first_deletes_it_then_starts_the_host_in_the_program_directory) {
  scratch_dir program, elsewhere;
  program.write("center", fake_center, 0755);
  program.write("update/update", fake_updater, 0755);

  auto result = run_launch(program, elsewhere);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out + result.err, "");

  EXPECT_EQ(wait_for_center_log(program),
            "center cwd=" + without_slash(program.path()) + " args=-go\n"
            "seen: updater cwd=" + without_slash(elsewhere.path()) + " args=0\n");
  EXPECT_FALSE(test_support::scratch_dir::exists_at(program / "update/update"));
}

TEST(launch, without_an_update_folder_only_the_host_starts) {
  scratch_dir program, elsewhere;
  program.write("center", fake_center, 0755);
  auto result = run_launch(program, elsewhere);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(wait_for_center_log(program), "center cwd=" + without_slash(program.path()) + " args=-go\n");
}

TEST(launch, a_missing_host_ends_silently_with_zero) {
  scratch_dir program, elsewhere;
  program.write("update/update", fake_updater, 0755);
  auto result = run_launch(program, elsewhere);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out + result.err, "");
  EXPECT_NE(program.read("updater.log"), "");  // the updater still ran
  EXPECT_FALSE(test_support::scratch_dir::exists_at(program / "update/update"));
}

}  // namespace
