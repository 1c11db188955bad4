// The host against recording test modules, in this process.
#include "center/module_host.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "center/tests/host_fixture.h"
#include "platform/message_box.h"

namespace {

struct shown_message {
  std::string caption, text;
  unsigned style;
};

// Collects the message boxes shown while it lives.
class message_recorder {
 public:
  message_recorder() { platform::set_message_presenter(&present, this); }
  ~message_recorder() { platform::set_message_presenter(nullptr, nullptr); }
  std::vector<shown_message> shown;

 private:
  static int present(void* self, const char* caption, const char* text, unsigned style) {
    static_cast<message_recorder*>(self)->shown.push_back({caption, text, style});
    return platform::IDOK;
  }
};

class module_host_test : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("REC_LOG", fixture.log_path().c_str(), 1);
    for (const char* name : {"REC_NULL_INSTANCE", "REC_THROW", "REC_RESUME"}) unsetenv(name);
  }
  void TearDown() override { unsetenv("REC_LOG"); }
  host_fixture fixture;
};

std::string my_tag() { return std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())); }

const std::vector<std::string> all_opened = {"open 1 sees",         "open 2 sees 1",       "open 3 sees 1 2",
                                             "open 4 sees 1 2 3",   "open 5 sees 1 2 3 4", "open 6 sees 1 2 3 4 5"};

TEST_F(module_host_test, runs_the_whole_life_in_contract_order) {
  module_host host(fixture.dir());
  EXPECT_EQ(host.run(), 0);

  std::vector<std::string> log = fixture.log();
  const std::string main = my_tag();
  ASSERT_GE(log.size(), 6u + 4u + 1u + 6u + 4u + 6u);
  std::vector<std::string> expected = all_opened;
  for (int i = 3; i <= 6; ++i) expected.push_back("msg " + std::to_string(i) + " 0 " + main);
  const std::string broadcaster = log[10].substr(std::string("broadcast-thread ").size());
  expected.push_back("broadcast-thread " + broadcaster);
  for (int i = 1; i <= 6; ++i) expected.push_back("msg " + std::to_string(i) + " 100663449 " + broadcaster);
  for (int i = 3; i <= 6; ++i) expected.push_back("msg " + std::to_string(i) + " -1 " + main);
  for (int i = 6; i >= 1; --i) expected.push_back("close " + std::to_string(i));
  EXPECT_EQ(log, expected);
  EXPECT_NE(broadcaster, main);  // the broadcast ran on the broadcaster's thread, not the main one
}

TEST_F(module_host_test, resume_from_inside_start_still_ends_the_program) {
  setenv("REC_RESUME", "start", 1);
  module_host host(fixture.dir());
  EXPECT_EQ(host.run(), 0);
  std::vector<std::string> log = fixture.log();
  ASSERT_EQ(log.size(), 6u + 4u + 4u + 6u);
  EXPECT_EQ(log[14], "close 6");
  EXPECT_EQ(log.back(), "close 1");
}

TEST_F(module_host_test, get_module_answers_loaded_instances_only) {
  module_host host(fixture.dir());
  ASSERT_TRUE(host.load_all());
  EXPECT_EQ(host.get_module(0), nullptr);
  EXPECT_NE(host.get_module(6), nullptr);
  EXPECT_EQ(host.get_module(7), nullptr);
  EXPECT_EQ(host.get_module(0xFFFFFFFFu), nullptr);
  host.unload_all();
  EXPECT_EQ(host.get_module(6), nullptr);
  EXPECT_EQ(host.get_module(1), nullptr);
}

struct load_failure_case {
  const char* name;
  std::function<void(const host_fixture&)> arrange;
  std::string text;
  unsigned style;
  std::vector<std::string> log;
};

TEST_F(module_host_test, a_load_failure_shows_one_message_and_closes_earlier_modules_in_reverse) {
  const unsigned error_icon = platform::MB_OK | platform::MB_ICONERROR;
  const std::vector<load_failure_case> cases = {
      {"missing library",
       [](const host_fixture& f) { f.remove_module(5); },
       "Failed to load schedule.so!",
       platform::MB_OK,
       {all_opened[0], all_opened[1], all_opened[2], all_opened[3], "close 4", "close 3", "close 2", "close 1"}},
      {"not a shared library",
       [](const host_fixture& f) { f.replace_module(1, "", "this is not a library\n"); },
       "Failed to load herald.so!",
       platform::MB_OK,
       {}},
      {"no open_instance export",
       [](const host_fixture& f) { f.replace_module(6, "no_open_module.so"); },
       "Failed to address the open_interface ofgui.so!",
       error_icon,
       {all_opened[0], all_opened[1], all_opened[2], all_opened[3], all_opened[4], "close 5", "close 4", "close 3",
        "close 2", "close 1"}},
      {"null instance",
       [](const host_fixture&) { setenv("REC_NULL_INSTANCE", "3", 1); },
       "Failed to create an instance of database.so!",
       error_icon,
       {all_opened[0], all_opened[1], all_opened[2], "close 2", "close 1"}},
      {"open_instance throws",
       [](const host_fixture&) { setenv("REC_THROW", "4", 1); },
       "Failed to create an instance of formula.so!",
       error_icon,
       {all_opened[0], all_opened[1], all_opened[2], all_opened[3], "close 3", "close 2", "close 1"}},
  };
  for (const load_failure_case& c : cases) {
    SCOPED_TRACE(c.name);
    host_fixture f;
    setenv("REC_LOG", f.log_path().c_str(), 1);
    c.arrange(f);
    message_recorder messages;
    module_host host(f.dir());
    EXPECT_EQ(host.run(), 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "Error");
    EXPECT_EQ(messages.shown[0].text, c.text);
    EXPECT_EQ(messages.shown[0].style, c.style);
    EXPECT_EQ(f.log(), c.log);  // no start or stop message reached anybody
    unsetenv("REC_NULL_INSTANCE");
    unsetenv("REC_THROW");
  }
}

// Modules whose threads are busy when the host closes and unloads them: each
// close_instance joins its thread, so unloading never pulls code from under it.
TEST(module_host_unload, modules_with_working_threads_unload_cleanly_a_hundred_times) {
  test_support::scratch_dir dir;
  for (unsigned i = 1; i < MODULE_COUNT; ++i)
    std::filesystem::copy_file(std::string(HOST_MODULE_DIR) + "threaded_module.so", dir / module_file_names[i]);
  for (int round = 0; round < 100; ++round) {
    module_host host(dir.path());
    ASSERT_EQ(host.run(), 0);
  }
}

}  // namespace
