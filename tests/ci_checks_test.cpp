// What CI relies on to fail clearly: every registered test has a time
// limit, and the fuzz runner keeps a failing fuzzer's whole output and its
// crash inputs under the build directory, running the fuzzers side by side.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/test_support/scratch_dir.h"
#include "tests/test_support/subprocess.h"

namespace {

TEST(ci_checks, every_registered_test_has_a_time_limit) {
  test_support::process_options options;
  options.args = {"--test-dir", TARSEL_BINARY_DIR, "--show-only=json-v1"};
  const test_support::process_result r = test_support::run_process(TARSEL_CTEST_COMMAND, options);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const nlohmann::json listing = nlohmann::json::parse(r.out);
  int tests = 0;
  for (const nlohmann::json& test : listing.at("tests")) {
    ++tests;
    double timeout = 0;
    for (const nlohmann::json& property : test.value("properties", nlohmann::json::array()))
      if (property.at("name") == "TIMEOUT") timeout = property.at("value").get<double>();
    EXPECT_GT(timeout, 0) << test.at("name");
  }
  EXPECT_GT(tests, 10);
}

// A stand-in for a libFuzzer target, as a script: it honours
// -artifact_prefix= like the real ones.
std::string fake_fuzzer(const std::string& body) {
  return "#!/usr/bin/env bash\n"
         "prefix=\n"
         "for a in \"$@\"; do case $a in -artifact_prefix=*) prefix=${a#-artifact_prefix=};; esac; done\n" +
         body;
}

TEST(ci_checks, the_fuzz_runner_keeps_a_crash_whole_and_runs_fuzzers_side_by_side) {
  test_support::scratch_dir build;
  // Prints 300 lines, leaves its crash input and fails, as a crashing target does.
  build.write("fuzz/fuzz_crash", fake_fuzzer(
                                     "for i in $(seq 1 300); do echo \"crash line $i\" >&2; done\n"
                                     "printf boom > \"${prefix}crash-0123abcd\"\n"
                                     "exit 77\n"),
              0755);
  // These two finish only when both run at once (each waits for the other's
  // mark; alone it gives up after 30 s and fails).
  const std::string rendezvous =
      "touch \"$MARKS/$(basename \"$0\")\"\n"
      "for i in $(seq 1 300); do [ -e \"$MARKS/fuzz_side_a\" ] && [ -e \"$MARKS/fuzz_side_b\" ] && "
      "{ echo stat::number_of_executed_units: 10; exit 0; }; sleep 0.1; done\n"
      "echo ran alone; exit 3\n";
  build.write("fuzz/fuzz_side_a", fake_fuzzer(rendezvous), 0755);
  build.write("fuzz/fuzz_side_b", fake_fuzzer(rendezvous), 0755);
  std::filesystem::create_directories(build / "marks");

  test_support::process_options options;
  options.args = {build.path(), "1", "2", build / "no-seeds"};
  options.env = {{"MARKS", build / "marks"}};
  options.timeout_ms = 120000;
  const test_support::process_result r =
      test_support::run_process(std::string(TARSEL_SOURCE_DIR) + "/scripts/run-fuzzers", options);
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("-- fuzz_crash: FAILED (exit status 77)"), std::string::npos) << r.out;
  for (int i = 1; i <= 300; ++i)
    ASSERT_NE(r.out.find("crash line " + std::to_string(i) + "\n"), std::string::npos) << i << r.out;
  EXPECT_EQ(build.read("fuzz-artifacts/fuzz_crash/crash-0123abcd"), "boom");
  EXPECT_NE(r.out.find("crash-0123abcd"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("-- fuzz_side_a: passed"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("-- fuzz_side_b: passed"), std::string::npos) << r.out;
}

}  // namespace
