// The real herald module file: single instance, reports reaching the vendor
// web server of the settings, and threads joined by close_instance.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>

#include <string>

#include "herald/herald_interface.h"
#include "herald/tests/wait_until.h"
#include "tests/fakes/fake_host.h"
#include "tests/fakes/module_library.h"
#include "tests/http_server.h"
#include "tests/test_support/scratch_dir.h"

namespace {

// Threads of this process right now.
int thread_count() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++count;
    closedir(dir);
  }
  return count;
}

// A program directory whose settings name `web_server`.
class herald_module : public ::testing::Test {
 protected:
  test_support::scratch_dir program;
  fake_host host;

  void install(const std::string& web_server) {
    program.write("general.cfg", "[install]\nweb_server=" + web_server + "\nweb_site=" + web_server +
                                     "\nhttp_timeout=5\n");
    program.write("appver.txt", "[version]\nyear=2009\nsp=5\n");
    ::setenv("TARSEL_PROGRAM_DIR", program.path().c_str(), 1);
  }
  void TearDown() override { ::unsetenv("TARSEL_PROGRAM_DIR"); }
};

TEST_F(herald_module, reports_reach_the_configured_server_in_call_order) {
  test_support::http_test_server server;
  ASSERT_TRUE(server.ok());
  install(server.base_url());
  module_library lib("herald.so");
  ASSERT_TRUE(lib.loaded()) << lib.error();
  auto* herald = static_cast<herald_interface*>(lib.open(&host));
  ASSERT_NE(herald, nullptr);
  EXPECT_EQ(lib.open(&host), herald);
  herald->report_login("alice");
  herald->report_user_action("alice", 2, "20090302");
  herald->report_user_action("alice", 2, "20090302");  // a repeat: dropped
  ASSERT_TRUE(wait_until([&] { return server.request_count() >= 2; }));
  lib.close(herald);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/mytarsel/info_post.php?username=alice&type=login");
  EXPECT_EQ(requests[1].target, "/mytarsel/info_post.php?username=alice&runmode=2&time=20090302&type=useraction");
}

TEST_F(herald_module, close_instance_with_reports_queued_joins_every_thread) {
  int port = 0;
  {
    test_support::http_test_server gone;
    ASSERT_TRUE(gone.ok());
    port = gone.port();
  }
  install("http://127.0.0.1:" + std::to_string(port) + "/");
  int before = thread_count();
  {
    module_library lib("herald.so");
    ASSERT_TRUE(lib.loaded()) << lib.error();
    auto* herald = static_cast<herald_interface*>(lib.open(&host));
    ASSERT_NE(herald, nullptr);
    EXPECT_GE(thread_count(), before + 1);  // the report sender
    EXPECT_NE(herald->start_aux_thread(), nullptr);
    for (int i = 0; i < 50; ++i) herald->report_login(("user" + std::to_string(i)).c_str());
    herald->report_install();
    lib.close(herald);
  }  // the library is unloaded here: a thread still in its code would crash
  // A joined thread can stay listed for a moment while the kernel reaps it;
  // one that was never stopped would stay for good.
  EXPECT_TRUE(wait_until([&] { return thread_count() == before; })) << thread_count() << " threads, " << before
                                                                   << " before";
}

}  // namespace
