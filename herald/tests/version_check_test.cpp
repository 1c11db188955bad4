// The version comparison, the notice text and the messages of the check.
// Literals are GBK here, as in the product.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "herald/tests/message_recorder.h"
#include "herald/version_check.h"
#include "herald/version_number.h"
#include "support/leading_integer.h"
#include "tests/test_support/scratch_dir.h"

namespace {

// Checks the version check from the bottom up: reading numbers, ordering versions, then reading
// the two files, building the notice and announcing it. Most fixture tests write a config file to
// a scratch directory, hand it to the function under test, and compare the result and the boxes
// that the recorder caught. Cases in one loop share the directory and the recorder, so each notes
// the message count beforehand. This helper only sets a path, so it can also name a file that does
// not exist.
config_file file_at(const std::string& path) {
  config_file file;
  file.set_path(path);
  return file;
}

const std::string web_site = "http://127.0.0.1:8848/site/";
// Compared byte for byte with the end of upgrade_notice, so the two texts have to change together.
const std::string closing = "点击确定立即下载最新版本,请自行覆盖安装";

// Takes the version as finished text, such as "2009 beta 06", so the zero padding is spelled out
// by each test and not computed the way the product does it.
std::string headline(const char* version) {
  return std::string("服务器版本已经升级到 ") + version + "\r\n新功能更新如下:\r\n";
}

TEST(version_number, reads_leading_decimal_digits_like_atoi) {
  struct number_case {
    std::string text;
    int value;
  };
  // Reading stops at the first byte that is no digit, so "7x" gives 7 and "x7" gives 0. Numbers
  // too large for an int stop at its limits. The lowest int is written as a subtraction because
  // 2147483648 does not fit an int.
  for (const number_case& c : std::vector<number_case>{
           {"", 0}, {"2009", 2009}, {"05", 5}, {"7x", 7}, {"x7", 0}, {" 12", 12}, {"-3", -3}, {"+4", 4},
           {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1}}) {
    EXPECT_EQ(leading_integer(c.text, leading_blanks::skipped, leading_sign::accepted), c.value) << c.text;
  }
}

TEST(version_number, order_is_year_times_100_plus_sp_as_unsigned) {
  EXPECT_EQ((version_number{2009, 5}).order(), 200905u);
  // 201000 against 200999 is the closest pair with a two-digit sp. An sp of 100 would already
  // equal the next year's 0.
  EXPECT_GT((version_number{2010, 0}).order(), (version_number{2009, 99}).order());
  EXPECT_EQ((version_number{0, 0}).order(), 0u);
  // A negative value wraps to a huge unsigned order, as the comparison does.
  EXPECT_GT((version_number{-1, 0}).order(), (version_number{2009, 6}).order());
}

class version_check_files : public ::testing::Test {
 protected:
  test_support::scratch_dir dir;
  message_recorder recorder;

  // Tests reuse one name in a loop, and each call puts the new content in place of the old.
  config_file file(const std::string& name, const std::string& content) {
    dir.write(name, content);
    return file_at(dir / name);
  }
};

TEST_F(version_check_files, only_a_newer_published_release_is_announced) {
  struct comparison_case {
    version_number installed;
    std::string published;  // [version] year and sp lines
    const char* shown;      // the version in the headline; null: nothing shown
  };
  // The row with year 1 and an empty sp has order 100, above the installed 0, and shows the
  // padding to "0001 beta 00". The last row has no published version, so its order is 0 and
  // nothing is shown.
  for (const comparison_case& c : std::vector<comparison_case>{
           {{2009, 5}, "year=2009\nsp=6\n", "2009 beta 06"},
           {{2009, 6}, "year=2009\nsp=6\n", nullptr},
           {{2009, 7}, "year=2009\nsp=6\n", nullptr},
           {{2010, 0}, "year=2009\nsp=99\n", nullptr},  // 201000 is not less than 200999
           {{2009, 99}, "year=2010\nsp=0\n", "2010 beta 00"},
           {{0, 0}, "year=1\nsp=\n", "0001 beta 00"},
           {{2009, 5}, "", nullptr},  // no published version: 0 beta 00
       }) {
    SCOPED_TRACE(c.published);
    size_t before = recorder.messages().size();
    // A marker: when nothing newer is published, the caller's string must stay as it was.
    std::string address = "untouched";
    bool newer = announce_newer_release(
        file("webcfg.txt", "[version]\n" + c.published + "path=http://127.0.0.1:8848/dl\n"), c.installed, web_site,
        &address);
    auto messages = recorder.messages();
    if (!c.shown) {
      EXPECT_FALSE(newer);
      EXPECT_EQ(messages.size(), before);
      EXPECT_EQ(address, "untouched");
      continue;
    }
    EXPECT_TRUE(newer);
    ASSERT_EQ(messages.size(), before + 1);
    EXPECT_EQ(messages.back().caption, "herald");
    EXPECT_EQ(messages.back().style, platform::MB_OK);
    EXPECT_EQ(messages.back().text, headline(c.shown) + closing);
    EXPECT_EQ(address, "http://127.0.0.1:8848/dl");
  }
}

TEST_F(version_check_files, description_lines_longer_than_ten_bytes_are_shown_in_order) {
  // num=5 covers des_1 to des_5. des_3 is absent, reads as empty and is skipped without ending the
  // list.
  config_file server = file("webcfg.txt",
                            "[version]\nyear=2009\nsp=6\nnum=5\n"
                            "des_1=0123456789\n"      // 10 bytes: left out
                            "des_2=0123456789A\n"     // 11 bytes: shown
                            "des_4=新增条件选股功能\n"  // 16 GBK bytes (8 characters): shown
                            "des_5=短行\n"            // 4 GBK bytes: left out
                            "des_6=beyond num, never read\n");
  EXPECT_EQ(upgrade_notice(server, {2009, 6}),
            headline("2009 beta 06") + "0123456789A\r\n" + "新增条件选股功能\r\n" + closing);
}

TEST_F(version_check_files, missing_or_useless_num_gives_no_description_lines) {
  // An absent or empty num, "0" and "x" read as 0, and -4 stays negative; since lines are counted
  // from 1, none of them reads a line.
  for (const char* num : {"", "num=\n", "num=0\n", "num=-4\n", "num=x\n"}) {
    config_file server = file("webcfg.txt", std::string("[version]\nyear=2009\nsp=6\n") + num +
                                                "des_1=a description line\n");
    EXPECT_EQ(upgrade_notice(server, {2009, 6}), headline("2009 beta 06") + closing) << num;
  }
}

TEST_F(version_check_files, a_huge_num_reads_a_bounded_number_of_lines) {
  // des_1000 and des_1001 lie on the two sides of the bound. The absent numbers between 1 and 1000
  // add nothing to the notice.
  config_file server = file("webcfg.txt",
                            "[version]\nnum=2000000000\ndes_1=first line, shown\ndes_1000=last line read\n"
                            "des_1001=beyond the bound\n");
  EXPECT_EQ(upgrade_notice(server, {2009, 6}),
            headline("2009 beta 06") + "first line, shown\r\nlast line read\r\n" + closing);
}

TEST_F(version_check_files, without_path_the_vendor_web_site_is_the_download_address) {
  // A path line with nothing after "=" counts the same as no path line.
  for (const char* path_line : {"", "path=\n"}) {
    std::string address;
    EXPECT_TRUE(announce_newer_release(file("webcfg.txt", std::string("[version]\nyear=2009\nsp=6\n") + path_line),
                                       {2009, 5}, web_site, &address));
    EXPECT_EQ(address, web_site) << path_line;
  }
}

TEST_F(version_check_files, missing_server_file_is_never_newer) {
  std::string address;
  // Even the lowest installed version, order 0, is not below the 0 that an absent file reads as.
  EXPECT_FALSE(announce_newer_release(file_at(dir / "absent.txt"), {0, 0}, web_site, &address));
  published_release release = read_published_release(file_at(dir / "absent.txt"), web_site);
  EXPECT_EQ(release.version.order(), 0u);
  EXPECT_TRUE(recorder.messages().empty());
}

TEST_F(version_check_files, installed_version_needs_both_year_and_sp) {
  struct installed_case {
    std::string content;  // empty: no file at all
    bool complete;
    version_number stored;
  };
  // The second row shows that names match in either case, and that "00" counts as present because
  // the text is tested, not its value. Rows with one half missing still store the half that is
  // there.
  for (const installed_case& c : std::vector<installed_case>{
           {"[version]\nyear=2009\nsp=5\n", true, {2009, 5}},
           {"[Version]\nYEAR=2010\nSP=00\n", true, {2010, 0}},
           {"", false, {0, 0}},
           {"[version]\nyear=2009\n", false, {2009, 0}},
           {"[version]\nsp=5\n", false, {0, 5}},
           {"[version]\nyear=\nsp=\n", false, {0, 0}},
           {"[other]\nyear=2009\nsp=5\n", false, {0, 0}},
       }) {
    SCOPED_TRACE(c.content);
    size_t before = recorder.messages().size();
    // An earlier row has left its appver.txt behind, so the row without a file must delete it.
    if (c.content.empty())
      ::unlink((dir / "appver.txt").c_str());
    else
      dir.write("appver.txt", c.content);
    // Fresh for each row, so a part that is not stored shows its initial 0 and not the previous
    // row's value.
    version_number installed;
    EXPECT_EQ(read_installed_version(file_at(dir / "appver.txt"), &installed), c.complete);
    EXPECT_EQ(installed.year, c.stored.year);
    EXPECT_EQ(installed.sp, c.stored.sp);
    auto messages = recorder.messages();
    if (c.complete) {
      EXPECT_EQ(messages.size(), before);
    } else {
      ASSERT_EQ(messages.size(), before + 1);
      EXPECT_EQ(messages.back().caption, "herald");
      EXPECT_EQ(messages.back().text, "程序出错请下载安装包,重新安装");
      EXPECT_EQ(messages.back().style, platform::MB_OK);
    }
  }
}

}  // namespace
