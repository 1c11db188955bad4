// The journal's intent: whole or refused, redone to the same files however
// often, and the restore's use of it (finished when complete, dropped when
// torn).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "database/account/account_journal.h"
#include "database/account/account_store.h"
#include "platform/files.h"
#include "tests/test_support/scratch_dir.h"

namespace {

std::vector<journal_op> sample_ops() {
  return {{journal_op_kind::replace, "setting", 0, std::string(45, 's')},
          {journal_op_kind::append, "histrade", 4, std::string(8, 'h')},
          {journal_op_kind::remove, "moment", 0, ""}};
}

TEST(account_journal, an_intent_is_read_back_only_when_whole) {
  const std::string intent = encode_journal(sample_ops());
  std::vector<journal_op> back;
  ASSERT_TRUE(decode_journal(intent, &back));
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[1].file, "histrade");
  EXPECT_EQ(back[1].keep, 4u);
  EXPECT_EQ(back[1].data, std::string(8, 'h'));
  // Every cut (a torn write) and every flipped byte is refused.
  for (std::size_t n = 0; n < intent.size(); ++n) EXPECT_FALSE(decode_journal(intent.substr(0, n), &back)) << n;
  for (std::size_t i = 0; i < intent.size(); ++i) {
    std::string damaged = intent;
    damaged[i] = char(damaged[i] ^ 0x20);
    EXPECT_FALSE(decode_journal(damaged, &back)) << i;
  }
  // A file kind outside the account's is never written, even when signed.
  EXPECT_FALSE(decode_journal(encode_journal({{journal_op_kind::replace, "../x", 0, "x"}}), &back));
}

TEST(account_journal, the_restore_finishes_a_complete_intent_once_and_drops_a_torn_one) {
  test_support::scratch_dir dir;
  account_store store(dir.path() + "/");
  store.set_user("alice");
  dir.write("histrade_alice.db", "HHHHtorn");  // 4 bytes kept, a torn tail cut
  dir.write("moment_alice.db", "0123456789");
  const std::string intent = encode_journal(sample_ops());
  dir.write("journal_alice.db", intent);
  EXPECT_EQ(store.recover_journal(), account_store::recovery::completed);
  std::string bytes;
  ASSERT_TRUE(platform::read_whole_file(store.file_path("setting"), &bytes));
  EXPECT_EQ(bytes, std::string(45, 's'));
  ASSERT_TRUE(platform::read_whole_file(store.file_path("histrade"), &bytes));
  EXPECT_EQ(bytes, "HHHH" + std::string(8, 'h'));
  EXPECT_FALSE(std::filesystem::exists(store.file_path("moment")));
  EXPECT_FALSE(std::filesystem::exists(store.file_path("journal")));
  // Redone again (a crash before the journal went): the same files.
  dir.write("journal_alice.db", intent);
  EXPECT_EQ(store.recover_journal(), account_store::recovery::completed);
  ASSERT_TRUE(platform::read_whole_file(store.file_path("histrade"), &bytes));
  EXPECT_EQ(bytes, "HHHH" + std::string(8, 'h'));
  // A torn intent changes nothing and goes.
  dir.write("journal_alice.db", intent.substr(0, intent.size() - 3));
  EXPECT_EQ(store.recover_journal(), account_store::recovery::dropped);
  EXPECT_FALSE(std::filesystem::exists(store.file_path("journal")));
  ASSERT_TRUE(platform::read_whole_file(store.file_path("setting"), &bytes));
  EXPECT_EQ(bytes, std::string(45, 's'));
  EXPECT_EQ(store.recover_journal(), account_store::recovery::none);
}

TEST(account_journal, a_change_of_several_files_reads_as_one_before_it_is_written) {
  test_support::scratch_dir dir;
  account_store store(dir.path() + "/");
  store.set_user("alice");
  store.begin_change();
  account_settings s = default_account_settings(3);
  store.write_settings(s);
  store.append_fund_point(123);
  store.append_fund_point(456);
  EXPECT_EQ(store.read_fund_curve(nullptr), 2);  // the open change is seen
  EXPECT_FALSE(std::filesystem::exists(store.file_path("moneyqx")));
  EXPECT_EQ(store.end_change(), 0);
  EXPECT_EQ(store.read_fund_curve(nullptr), 2);
  EXPECT_FALSE(std::filesystem::exists(store.file_path("journal")));
  account_settings back{};
  ASSERT_TRUE(store.read_settings(&back));
  EXPECT_EQ(std::memcmp(&back, &s, sizeof s), 0);
}

}  // namespace
