// The report sender against a real loopback server: order, pacing, failures.
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <string>
#include <vector>

#include "herald/report_addresses.h"
#include "herald/report_queue.h"
#include "herald/report_sender.h"
#include "herald/tests/message_recorder.h"
#include "herald/tests/wait_until.h"
#include "platform/files.h"
#include "tests/http_server.h"

namespace {

using test_support::http_fault;
using test_support::http_test_server;

// Files whose name begins with "tmp" in the process's temporary directory.
std::vector<std::string> leftover_temp_files() {
  // The list is also empty when the directory cannot be opened.
  std::vector<std::string> names;
  if (DIR* dir = opendir(platform::temp_dir().c_str())) {
    // Searching backwards from position 0 can match only at the start of the name, so the rfind
    // below is a prefix test.
    while (dirent* entry = readdir(dir))
      if (std::string(entry->d_name).rfind("tmp", 0) == 0) names.push_back(entry->d_name);
    closedir(dir);
  }
  return names;
}

std::vector<std::string> targets(const http_test_server& server) {
  std::vector<std::string> seen;
  // Keeps the server's own order and gives texts such as "GET
  // /mytarsel/info_post.php?username=user0&type=login".
  for (const auto& request : server.requests()) seen.push_back(request.method + " " + request.target);
  return seen;
}

TEST(report_sender, five_queued_reports_are_sent_in_queue_order_one_per_pass) {
  http_test_server server;
  ASSERT_TRUE(server.ok());
  // Declared before the sender, which works on this same queue, so that the queue is destroyed
  // after it.
  report_queue queue;
  std::vector<std::string> expected;
  std::vector<std::string> addresses = {
      install_report_address(server.base_url(), "00163e0a0b0c"),
      login_report_address(server.base_url(), "alice"),
      user_action_report_address(server.base_url(), "alice", 2, "20090302"),
      logout_report_address(server.base_url(), "alice"),
      uninstall_report_address(server.base_url(), "00163e0a0b0c"),
  };
  for (const std::string& address : addresses) {
    queue.push(address);
    // The base address ends in "/", so cutting off its length removes that slash too, and the
    // literal "GET /" puts it back.
    expected.push_back("GET /" + address.substr(server.base_url().size()));
  }
  // The second argument is the pause between two reports, in milliseconds.
  report_sender sender(queue, 20);
  ASSERT_TRUE(sender.start());
  ASSERT_TRUE(wait_until([&] { return server.request_count() >= 5; }));
  // The server can count the fifth request before the sender has finished with the answer, so the
  // sender is stopped before temporary files are looked for.
  sender.stop();
  EXPECT_EQ(targets(server), expected);
  for (const auto& request : server.requests()) EXPECT_EQ(request.path, "/mytarsel/info_post.php");
  EXPECT_EQ(queue.size(), 0u);
  EXPECT_TRUE(leftover_temp_files().empty());
}

TEST(report_sender, sends_one_report_then_pauses_and_stop_cuts_the_pause_short) {
  http_test_server server;
  ASSERT_TRUE(server.ok());
  report_queue queue;
  for (int i = 0; i < 5; ++i) queue.push(login_report_address(server.base_url(), ("user" + std::to_string(i)).c_str()));
  // A pause far longer than any test: only the first pass can happen.
  report_sender sender(queue, 3600 * 1000);
  ASSERT_TRUE(sender.start());
  ASSERT_TRUE(wait_until([&] { return server.request_count() >= 1; }));
  sender.stop();  // returns although an hour-long pause was under way
  EXPECT_EQ(targets(server), std::vector<std::string>{"GET /mytarsel/info_post.php?username=user0&type=login"});
  // One of the five was taken. Stopping does not empty the queue, so the other four wait for the
  // next start.
  EXPECT_EQ(queue.size(), 4u);
  // Started again, it goes on with the next one.
  ASSERT_TRUE(sender.start());
  ASSERT_TRUE(wait_until([&] { return server.request_count() >= 2; }));
  sender.stop();
  EXPECT_EQ(server.requests().at(1).target, "/mytarsel/info_post.php?username=user1&type=login");
  EXPECT_EQ(queue.size(), 3u);
}

TEST(report_sender, reports_to_a_failing_server_are_consumed_silently) {
  // Installed before a sender exists, so a box shown at any point during the failures is caught
  // and fails the last check.
  message_recorder recorder;
  struct failure_case {
    const char* name;
    http_fault fault;
    bool answered;  // a complete answer came: the fetcher has nothing to try again
  };
  // A 404 or 500 is a complete answer, so three reports make exactly three requests. After a reset
  // or a short body the fetcher may try again, so for those two only the lower bound of three
  // holds.
  for (const failure_case& c : {failure_case{"404", http_fault::not_found, true},
                                {"500", http_fault::server_error, true},
                                {"reset", http_fault::reset, false},
                                {"short body", http_fault::short_body, false}}) {
    SCOPED_TRACE(c.name);
    http_test_server server;
    ASSERT_TRUE(server.ok());
    server.put("/mytarsel/info_post.php", "answer that nobody reads");
    server.inject("/mytarsel/info_post.php", c.fault);
    report_queue queue;
    for (int i = 0; i < 3; ++i) queue.push(logout_report_address(server.base_url(), "alice"));
    report_sender sender(queue, 1);
    ASSERT_TRUE(sender.start());
    // The queue is empty as soon as the last report is taken, which may be before it has been
    // sent. The request count is final only after the stop that follows.
    ASSERT_TRUE(wait_until([&] { return queue.size() == 0; }));
    sender.stop();
    if (c.answered) {
      EXPECT_EQ(server.request_count(), 3u);  // each report once: no retry
    }
    EXPECT_GE(server.request_count(), 3u);
    EXPECT_EQ(queue.size(), 0u);
    EXPECT_TRUE(leftover_temp_files().empty());
  }
  EXPECT_TRUE(recorder.messages().empty());
}

TEST(report_sender, reports_without_a_server_are_consumed_silently) {
  message_recorder recorder;
  // Kept outside the block because the server has to be destroyed before the reports are sent to
  // its port.
  int port = 0;
  {
    http_test_server gone;  // a port nobody listens on once it is destroyed
    ASSERT_TRUE(gone.ok());
    port = gone.port();
  }
  std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
  report_queue queue;
  for (int i = 0; i < 3; ++i) queue.push(install_report_address(base, ""));
  // A text that is no address must be used up like the others; if it stayed in the queue, the wait
  // below would run out.
  queue.push("not an address at all");
  report_sender sender(queue, 1);
  ASSERT_TRUE(sender.start());
  ASSERT_TRUE(wait_until([&] { return queue.size() == 0; }));
  sender.stop();  // the last one is finished once stop returns
  EXPECT_TRUE(leftover_temp_files().empty());
  EXPECT_TRUE(recorder.messages().empty());
}

TEST(report_sender, callers_queue_from_many_threads_while_it_sends) {
  // Atomic because the sender's thread counts while the test's thread reads.
  std::atomic<int> delivered{0};
  report_queue queue;
  // The third argument takes the place of the network delivery, and a pause of 0 lets the 200
  // reports through quickly.
  report_sender sender(queue, 0, [&](const std::string&) { ++delivered; });
  ASSERT_TRUE(sender.start());
  std::vector<std::thread> callers;
  // Each thread captures its number by value, since the loop variable goes on changing while the
  // threads run.
  for (int t = 0; t < 4; ++t)
    callers.emplace_back([&queue, t] {
      for (int i = 0; i < 50; ++i) queue.push("r" + std::to_string(t) + "_" + std::to_string(i));
    });
  // Joined before the next ASSERT, because a failing ASSERT returns from the test and destroying a
  // thread that is still joinable ends the process.
  for (auto& caller : callers) caller.join();
  // Four threads with 50 pushes each make 200 reports, and push drops none of them.
  ASSERT_TRUE(wait_until([&] { return delivered.load() == 200; }));
  sender.stop();
  EXPECT_EQ(queue.size(), 0u);
}

TEST(report_sender, stop_without_start_and_twice_is_harmless) {
  report_queue queue;
  report_sender sender(queue, 1000, [](const std::string&) {});
  sender.stop();
  ASSERT_TRUE(sender.start());
  // A second start is refused while the sender runs; after a stop, starting is allowed again.
  EXPECT_FALSE(sender.start());
  sender.stop();
  sender.stop();
}

}  // namespace
