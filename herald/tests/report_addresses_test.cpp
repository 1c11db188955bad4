// Report addresses, the queue and the run-mode de-duplication.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "herald/herald_instance.h"
#include "support/percent_encoding.h"
#include "herald/report_addresses.h"
#include "herald/report_queue.h"

namespace {

// Checks how a report gets from its texts to a queued request. The builder functions
// percent-encode the texts into an address, and report_queue keeps the addresses in order; push
// accepts repeats, while push_action refuses one equal to the last action it accepted. The
// herald_instance tests go the same way through the report operations and compare the whole
// pending list, so a missing, extra or reordered request fails.
const std::string base = "http://127.0.0.1:8848/";

// Letters, digits and "-._~" pass unchanged; other bytes become "%" and two uppercase hex digits.
// A space becomes %20, not "+".
TEST(percent_encoding, keeps_unreserved_bytes_and_encodes_the_rest) {
  struct encoding_case {
    std::string in;
    std::string out;
  };
  // The case with a zero byte passes its length, 3, because a std::string built from the bare
  // literal would end before the zero and lose the "b".
  for (const encoding_case& c : std::vector<encoding_case>{
           {"", ""},
           {"AZaz09-._~", "AZaz09-._~"},
           {"a b", "a%20b"},
           {"x&type=install", "x%26type%3Dinstall"},
           {"a#b?c/d%", "a%23b%3Fc%2Fd%25"},
           {"\xd5\xc5\xc8\xfd", "%D5%C5%C8%FD"},  // GBK bytes, one by one
           {std::string("a\0b", 3), "a%00b"},
           {"\r\n", "%0D%0A"},
       }) {
    EXPECT_EQ(percent_encode(c.in), c.out) << c.in;
  }
}

// Expected addresses are written out in full, so a change in a parameter's name, order or spelling
// fails here, including the "unstall" that stands for an uninstall.
TEST(report_addresses, each_report_has_its_script_and_query) {
  struct address_case {
    std::string address;
    std::string expected;
  };
  // An "&" in a user name arrives as %26 and so cannot begin a second parameter. A null name or
  // time keeps its parameter with an empty value. A base ending in "/soft" gets the missing slash
  // and leads to "/soft/mytarsel/info_post.php".
  for (const address_case& c : std::vector<address_case>{
           {install_report_address(base, "0a1b2c3d4e5f"),
            "http://127.0.0.1:8848/mytarsel/info_post.php?mac=0a1b2c3d4e5f&type=install"},
           {install_report_address(base, ""), "http://127.0.0.1:8848/mytarsel/info_post.php?mac=&type=install"},
           {uninstall_report_address(base, "0a1b2c3d4e5f"),
            "http://127.0.0.1:8848/mytarsel/info_post.php?mac=0a1b2c3d4e5f&type=unstall"},
           {login_report_address(base, "alice"),
            "http://127.0.0.1:8848/mytarsel/info_post.php?username=alice&type=login"},
           {logout_report_address(base, "alice"),
            "http://127.0.0.1:8848/mytarsel/info_post.php?username=alice&type=logout"},
           {user_action_report_address(base, "alice", 2, "20090302"),
            "http://127.0.0.1:8848/mytarsel/info_post.php?username=alice&runmode=2&time=20090302&type=useraction"},
           {user_action_report_address(base, "alice", 1, "20090302"),
            "http://127.0.0.1:8848/mytarsel/info_post.php?username=alice&runmode=1&time=20090302&type=useraction"},
           // Outside texts stay the value of their own parameter.
           {login_report_address(base, "bob&type=logout#"),
            "http://127.0.0.1:8848/mytarsel/info_post.php?username=bob%26type%3Dlogout%23&type=login"},
           {logout_report_address(base, "\xd5\xc5 san"),
            "http://127.0.0.1:8848/mytarsel/info_post.php?username=%D5%C5%20san&type=logout"},
           {user_action_report_address(base, "a", -1, "2009&runmode=9"),
            "http://127.0.0.1:8848/mytarsel/info_post.php?username=a&runmode=-1&time=2009%26runmode%3D9&type=useraction"},
           {login_report_address(base, nullptr), "http://127.0.0.1:8848/mytarsel/info_post.php?username=&type=login"},
           {user_action_report_address(base, nullptr, 2, nullptr),
            "http://127.0.0.1:8848/mytarsel/info_post.php?username=&runmode=2&time=&type=useraction"},
           // A web_server setting written without its closing "/".
           {login_report_address("http://127.0.0.1:8848", "alice"),
            "http://127.0.0.1:8848/mytarsel/info_post.php?username=alice&type=login"},
           {install_report_address("http://10.0.0.5/soft", "0a1b2c3d4e5f"),
            "http://10.0.0.5/soft/mytarsel/info_post.php?mac=0a1b2c3d4e5f&type=install"},
       }) {
    EXPECT_EQ(c.address, c.expected);
  }
}

TEST(report_queue, hands_out_addresses_first_in_first_out) {
  report_queue queue;
  std::string taken;
  // Taking from an empty queue answers false at once instead of waiting for a push.
  EXPECT_FALSE(queue.take(&taken));
  queue.push("a");
  queue.push("b");
  // The second "a" shows that push, unlike push_action, keeps duplicates.
  queue.push("a");
  EXPECT_EQ(queue.size(), 3u);
  for (const char* expected : {"a", "b", "a"}) {
    ASSERT_TRUE(queue.take(&taken));
    EXPECT_EQ(taken, expected);
  }
  EXPECT_FALSE(queue.take(&taken));
}

// The queue remembers one action report. The second "x" equals it and is refused; "y" takes its
// place, so the next "x" counts as new although it was queued before.
TEST(report_queue, run_mode_reports_drop_only_a_repeat_of_the_previous_one) {
  report_queue queue;
  EXPECT_TRUE(queue.push_action("x"));
  EXPECT_FALSE(queue.push_action("x"));
  EXPECT_TRUE(queue.push_action("y"));
  EXPECT_TRUE(queue.push_action("x"));
  // Other reports in between do not count as the previous action report.
  queue.push("login");
  EXPECT_FALSE(queue.push_action("x"));
  // Taking the report away does not make it new again.
  std::string taken;
  while (queue.take(&taken)) {
  }
  EXPECT_FALSE(queue.push_action("x"));
  // The loop emptied the queue, so a size of 0 shows that the refused push_action added nothing.
  EXPECT_EQ(queue.size(), 0u);
}

// An instance whose sender is never started, so the queue stays to be seen.
struct idle_instance {
  // The second argument is the value that report_install and report_uninstall, which take no
  // arguments, send as "mac=".
  herald_instance instance{base, "00163e0a0b0c", 1000, [](const std::string&) {}};
};

// Six calls give five requests. Only the second call repeats its predecessor; the fourth equals
// the first but follows the report for 20090303, so it is queued.
TEST(herald_instance, same_user_mode_and_day_twice_queue_one_request) {
  idle_instance idle;
  herald_instance& herald = idle.instance;
  herald.report_user_action("alice", 2, "20090302");
  herald.report_user_action("alice", 2, "20090302");
  herald.report_user_action("alice", 2, "20090303");
  herald.report_user_action("alice", 2, "20090302");
  herald.report_user_action("alice", 1, "20090302");
  herald.report_user_action("bob", 1, "20090302");
  std::string prefix = base + "mytarsel/info_post.php?username=";
  EXPECT_EQ(herald.queue().pending(), (std::vector<std::string>{
                                          prefix + "alice&runmode=2&time=20090302&type=useraction",
                                          prefix + "alice&runmode=2&time=20090303&type=useraction",
                                          prefix + "alice&runmode=2&time=20090302&type=useraction",
                                          prefix + "alice&runmode=1&time=20090302&type=useraction",
                                          prefix + "bob&runmode=1&time=20090302&type=useraction",
                                      }));
}

TEST(herald_instance, every_report_operation_queues_its_address_in_call_order) {
  idle_instance idle;
  herald_instance& herald = idle.instance;
  herald.report_install();
  herald.report_login("alice");
  herald.report_user_action("alice", 1, "20090302");
  herald.report_logout("alice");
  herald.report_uninstall();
  herald.report_login("alice");  // not de-duplicated: only run-mode reports are
  std::string script = base + "mytarsel/info_post.php?";
  EXPECT_EQ(herald.queue().pending(), (std::vector<std::string>{
                                          script + "mac=00163e0a0b0c&type=install",
                                          script + "username=alice&type=login",
                                          script + "username=alice&runmode=1&time=20090302&type=useraction",
                                          script + "username=alice&type=logout",
                                          script + "mac=00163e0a0b0c&type=unstall",
                                          script + "username=alice&type=login",
                                      }));
}

TEST(herald_instance, aux_thread_handle_is_the_same_on_every_call_and_messages_answer_zero) {
  idle_instance idle;
  herald_instance& herald = idle.instance;
  void* first = herald.start_aux_thread();
  // A null handle would mean that there is no thread, so the first call is checked before the
  // later ones are compared with it.
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(herald.start_aux_thread(), first);
  EXPECT_EQ(herald.start_aux_thread(), first);
  // The messages go in through the base class, as a caller that knows only super_interface would
  // send them. 12345 joins the named codes to show that the answer does not depend on the code
  // being a known one.
  super_interface& base_view = herald;
  for (int code : {MSG_START, MSG_STOP, MSG_LOGIN, MSG_DAY_END, 12345}) EXPECT_EQ(base_view.on_message(code, 0), 0);
}

}  // namespace
