// The version check of the real module in a process of its own: the paths
// that end the process, the skip by "debug.txt", and the address handed to
// the desktop's opener (a recording stand-in for xdg-open on PATH).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "herald/tests/wait_until.h"
#include "tests/test_support/scratch_dir.h"
#include "tests/test_support/subprocess.h"
#include "tests/test_support/utf8.h"

namespace {

using test_support::utf8;

class version_check_process : public ::testing::Test {
 protected:
  test_support::scratch_dir dir;  // program/, work/, bin/, opened.txt

  void SetUp() override {
    dir.write("program/general.cfg",
              "[install]\nweb_server=http://127.0.0.1:9/\nweb_site=http://127.0.0.1:9/site/\nhttp_timeout=5\n");
    // The file has no meaning of its own; it makes sure that work/ exists, since run_check starts
    // the probe there.
    dir.write("work/.keep", "");
    // The script appends, so a second opening would show up as a second line. Mode 0755 makes it
    // executable, without which the search along PATH would pass it over.
    dir.write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + dir / "opened.txt" + "'\n", 0755);
  }

  void installed(const std::string& appver) { dir.write("program/appver.txt", appver); }
  void published(const std::string& webcfg) { dir.write("webcfg.txt", webcfg); }

  test_support::process_result run_check() {
    test_support::process_options options;
    options.args = {dir / "webcfg.txt"};
    options.working_dir = dir / "work";
    const char* path = std::getenv("PATH");
    options.env["PATH"] = dir / "bin" + ":" + (path ? path : "/usr/bin:/bin");
    options.env["TARSEL_PROGRAM_DIR"] = dir / "program/";
    options.env["TARSEL_DEBUG"] = std::nullopt;
    return test_support::run_process(test_support::test_bin_dir() + "herald_probe", options);
  }

  // What the opener was given, once it has written it.
  std::string opened_address() {
    // The opener is a separate process and may write after the probe has ended. The newline is the
    // last thing it writes, so waiting for it avoids reading half a line; if it never comes, the
    // empty result fails the comparison.
    if (!wait_until([&] { return dir.read("opened.txt").find('\n') != std::string::npos; })) return "";
    return dir.read("opened.txt");
  }
};

// The product's literals are GBK, but the probe's error output carries the message as UTF-8 behind
// its caption, so the expected text goes through utf8.
const std::string newer_notice_line = utf8(u8"[herald] 服务器版本已经升级到 2009 beta 06");

TEST_F(version_check_process, newer_release_opens_the_download_address_and_ends_at_once) {
  installed("[version]\nyear=2009\nsp=5\n");
  // 200906 is above the installed 200905. The description has 18 bytes, more than the 10 that
  // would leave it out of the notice.
  published("[version]\nyear=2009\nsp=6\npath=http://127.0.0.1:9/download/new.exe\nnum=1\n"
            "des_1=a line long enough\n");
  auto result = run_check();
  ASSERT_TRUE(result.started);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.err.find(newer_notice_line), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(utf8(u8"a line long enough")), std::string::npos);
  EXPECT_NE(result.err.find(utf8(u8"点击确定立即下载最新版本,请自行覆盖安装")), std::string::npos);
  // Without "returned" the process ended inside the check, and without the exit handler's line it
  // ended without an orderly exit.
  EXPECT_EQ(result.out.find("returned"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("exit handlers ran"), std::string::npos) << "ended the orderly way";
  EXPECT_EQ(opened_address(), "http://127.0.0.1:9/download/new.exe\n");
}

TEST_F(version_check_process, without_path_the_vendor_web_site_is_opened) {
  installed("[version]\nyear=2009\nsp=5\n");
  // With no path line the address comes from web_site in general.cfg, which SetUp wrote.
  published("[version]\nyear=2009\nsp=6\n");
  auto result = run_check();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out.find("returned"), std::string::npos) << result.out;
  EXPECT_EQ(opened_address(), "http://127.0.0.1:9/site/\n");
}

TEST_F(version_check_process, a_download_address_that_is_not_web_is_not_opened_but_the_process_still_ends) {
  installed("[version]\nyear=2009\nsp=5\n");
  // The release is newer, so the notice appears and the process ends, but a file address must not
  // reach the opener.
  published("[version]\nyear=2009\nsp=6\npath=file:///etc/passwd\n");
  auto result = run_check();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.err.find(newer_notice_line), std::string::npos) << result.err;
  EXPECT_EQ(result.out.find("returned"), std::string::npos) << result.out;
  EXPECT_FALSE(test_support::scratch_dir::exists_at(dir / "opened.txt"));
}

TEST_F(version_check_process, same_or_older_published_release_lets_the_check_return) {
  struct return_case {
    std::string appver;
    std::string webcfg;
  };
  // In the first case 200906 is not below itself, in the second the installed 201000 is above
  // 200999, and in the third the empty file reads as order 0.
  for (const return_case& c : std::vector<return_case>{
           {"[version]\nyear=2009\nsp=6\n", "[version]\nyear=2009\nsp=6\n"},
           {"[version]\nyear=2010\nsp=0\n", "[version]\nyear=2009\nsp=99\n"},
           {"[version]\nyear=2009\nsp=6\n", ""},  // no version section
       }) {
    SCOPED_TRACE(c.appver + c.webcfg);
    installed(c.appver);
    published(c.webcfg);
    auto result = run_check();
    EXPECT_EQ(result.exit_code, 0);
    // The probe prints 1 when the check answers true, which means that the program may go on.
    EXPECT_NE(result.out.find("returned 1"), std::string::npos) << result.out << result.err;
    EXPECT_EQ(result.err.find("[herald]"), std::string::npos) << result.err;
  }
}

TEST_F(version_check_process, debug_file_in_the_working_directory_skips_the_check) {
  installed("[version]\nyear=2009\nsp=5\n");
  published("[version]\nyear=2009\nsp=6\n");
  // An empty file is enough, since its presence is what counts. The published release is newer, so
  // only this file can explain why the check returns.
  dir.write("work/debug.txt", "");
  auto result = run_check();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.out.find("returned 1"), std::string::npos) << result.out << result.err;
  EXPECT_EQ(result.err.find("[herald]"), std::string::npos) << result.err;
  // Only the working directory counts: in the program directory it does nothing.
  dir.write("program/debug.txt", "");
  ::unlink((dir / "work/debug.txt").c_str());
  // Now debug.txt lies in program/ alone, and the same two versions end the process.
  result = run_check();
  EXPECT_EQ(result.out.find("returned"), std::string::npos) << result.out;
  EXPECT_NE(result.err.find(newer_notice_line), std::string::npos) << result.err;
}

TEST_F(version_check_process, broken_installation_ends_the_orderly_way_even_with_debug_file) {
  const std::string broken_line = utf8(u8"[herald] 程序出错请下载安装包,重新安装");
  struct broken_case {
    std::string appver;  // empty: no appver.txt
    bool debug_file;
  };
  // The case with debug.txt comes last because the loop does not remove that file again. It
  // expects the same message and ending as the others, so the skip does not cover a broken
  // installation.
  for (const broken_case& c : std::vector<broken_case>{
           {"", false}, {"[version]\nyear=2009\n", false}, {"[version]\nsp=5\n", false}, {"", true}}) {
    SCOPED_TRACE(c.appver + (c.debug_file ? " with debug.txt" : ""));
    // The cases share one directory, so an appver.txt left by an earlier case has to be removed.
    if (c.appver.empty())
      ::unlink((dir / "program/appver.txt").c_str());
    else
      installed(c.appver);
    if (c.debug_file) dir.write("work/debug.txt", "");
    published("[version]\nyear=2009\nsp=6\n");
    auto result = run_check();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.err.find(broken_line), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("returned"), std::string::npos) << result.out;
    // This is the reverse of the newer release, which ends the process without running exit
    // handlers.
    EXPECT_NE(result.out.find("exit handlers ran"), std::string::npos) << "ended at once";
    EXPECT_FALSE(test_support::scratch_dir::exists_at(dir / "opened.txt"));
  }
}

}  // namespace
