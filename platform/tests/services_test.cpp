// The platform services that have behaviour of their own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/crt_rand.h"
#include "platform/debug_trace.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/program_path.h"
#include "platform/shell_open.h"
#include "platform/sleep.h"
#include "platform/text_encoding.h"
#include "tests/test_support/scratch_dir.h"
#include "tests/test_support/subprocess.h"
#include "tests/test_support/utf8.h"

namespace {

using test_support::scratch_dir;
using test_support::utf8;

// test_bin_dir() is joined without a separator, so its result has to end in a slash. Tests about
// process start, exit or standard streams run this program as a child.
std::string probe() { return test_support::test_bin_dir() + "platform_probe"; }

TEST(crt_rand, follows_the_microsoft_run_time_sequence) {
  platform::crt_srand(1);
  // The state advances as state * 214013 + 2531011 and the answer is bits 16 to 30. Seed 1 gives
  // 2745024, and 2745024 >> 16 is 41; seed 0 gives 2531011, which shifts down to 38.
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (int value : expected) EXPECT_EQ(platform::crt_rand(), value);
  platform::crt_srand(1);
  EXPECT_EQ(platform::crt_rand(), 41);  // reseeding repeats the sequence
  platform::crt_srand(0);
  EXPECT_EQ(platform::crt_rand(), 38);
}

TEST(clock, is_monotonic_in_milliseconds) {
  std::uint64_t before = platform::tick_count_ms();
  platform::sleep_ms(20);
  std::uint64_t after = platform::tick_count_ms();
  // Only the lower bound is checked, because a busy machine may sleep much longer than asked.
  EXPECT_GE(after - before, 20u);
}

TEST(files, exist_delete_and_create_directories) {
  scratch_dir dir;
  const std::string nested = dir / "a/b/c";
  EXPECT_FALSE(platform::file_exists(nested));
  EXPECT_FALSE(platform::create_directory(nested));  // parents missing
  EXPECT_TRUE(platform::create_directories(nested));
  EXPECT_TRUE(platform::create_directories(nested));  // already there is fine
  EXPECT_FALSE(platform::create_directory(nested));   // one level: exists is a failure
  dir.write("a/file", "x");
  EXPECT_FALSE(platform::create_directories(dir / "a/file"));  // a file is in the way
  // The refused call must leave the file in the way untouched. Deleting it then works once, and a
  // second delete reports the missing file as a failure.
  EXPECT_TRUE(platform::file_exists(dir / "a/file"));
  EXPECT_TRUE(platform::delete_file(dir / "a/file"));
  EXPECT_FALSE(platform::delete_file(dir / "a/file"));
  EXPECT_FALSE(platform::file_exists(""));

  std::string content;
  // The explicit length 4 is needed because the first byte is NUL: built from the bare literal,
  // the string would be empty. The bytes also show that reading goes by size and changes nothing.
  dir.write("bytes", std::string("\0\xff\x87\x78", 4));
  ASSERT_TRUE(platform::read_whole_file(dir / "bytes", &content));
  EXPECT_EQ(content, std::string("\0\xff\x87\x78", 4));
  EXPECT_FALSE(platform::read_whole_file(dir / "missing", &content));
  EXPECT_TRUE(platform::rename_file(dir / "bytes", dir / "moved"));
  EXPECT_TRUE(platform::file_exists(dir / "moved"));
}

// Names in `dir` other than `keep`: a replacement must leave no new file behind.
std::vector<std::string> others_in(const std::filesystem::path& dir, const std::string& keep) {
  std::vector<std::string> names;
  // The order of directory entries is unspecified, so callers look only at how many names come
  // back.
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename() != keep) names.push_back(e.path().filename().string());
  return names;
}

TEST(files, a_replacement_puts_the_whole_content_in_place_with_its_mode_or_leaves_the_old_file) {
  scratch_dir scratch;
  const std::filesystem::path dir(scratch / "");
  const std::string path = scratch / "data";
  std::string text;

  // The first call creates the file and the second replaces an existing one, so both starting
  // points are covered.
  ASSERT_TRUE(platform::replace_file(path, "first", 5));
  ASSERT_TRUE(platform::read_whole_file(path, &text));
  EXPECT_EQ(text, "first");
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0644));
  ASSERT_TRUE(platform::replace_file(path, "second!", 7, 0600));
  ASSERT_TRUE(platform::read_whole_file(path, &text));
  EXPECT_EQ(text, "second!");
  // The mode comes from the call and not from the file being replaced: the old file had the
  // default 0644, and passing 0600 must win.
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0600));
  EXPECT_TRUE(others_in(dir, "data").empty());

  {  // streamed: nothing changes until commit, and an uncommitted file goes
    // The inner block ends this object's life without a commit, which is what has to remove the
    // pending file.
    platform::file_replacement file(path);
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(file.write("par", 3));
    ASSERT_TRUE(file.write("tial", 4));
    ASSERT_TRUE(platform::read_whole_file(path, &text));
    EXPECT_EQ(text, "second!");
    // The one extra entry is the pending content, kept in the target's own directory while readers
    // of the target still get the old text.
    EXPECT_EQ(others_in(dir, "data").size(), 1u);
  }
  EXPECT_TRUE(others_in(dir, "data").empty());
  ASSERT_TRUE(platform::read_whole_file(path, &text));
  EXPECT_EQ(text, "second!");

  platform::file_replacement file(path);
  // Refused calls before open() must not spoil the object: the same one is opened, written and
  // committed right after.
  EXPECT_FALSE(file.write("x", 1));  // not open
  EXPECT_FALSE(file.commit());
  ASSERT_TRUE(file.open());
  ASSERT_TRUE(file.write("streamed", 8));
  ASSERT_TRUE(file.commit());
  ASSERT_TRUE(platform::read_whole_file(path, &text));
  EXPECT_EQ(text, "streamed");
  EXPECT_TRUE(others_in(dir, "data").empty());

  // A directory that is not there: false, nothing made.
  EXPECT_FALSE(platform::replace_file((dir / "missing" / "data").string(), "x", 1));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(files, the_temporary_directory_is_private_and_makes_unique_files) {
  // Bound by reference because the address is compared below: a second call has to answer the very
  // same string object.
  const std::string& dir = platform::temp_dir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries, leaving the permissions: the
  // owner has full access and nobody else has any.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(&platform::temp_dir(), &dir);  // made once
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    std::string file = platform::make_temp_file();
    // rfind with position 0 can match only at the start, so this is a "begins with" test that does
    // not search the rest of the name.
    ASSERT_EQ(file.rfind(dir + "tmp", 0), 0u) << file;
    EXPECT_TRUE(platform::file_exists(file));
    names.insert(file);
  }
  // The set drops duplicates, so the size is 20 only when all twenty names differ.
  EXPECT_EQ(names.size(), 20u);
}

TEST(files, the_temporary_directory_goes_at_orderly_exit_only) {
  // What happens at exit can only be seen from outside, so a child makes the directory and this
  // process looks for it afterwards. Both modes are expected to exit with code 0; only the
  // directory's fate tells them apart.
  for (const char* mode : {"tempdir", "tempdir-abort"}) {
    SCOPED_TRACE(mode);
    scratch_dir tmp;
    test_support::process_options options;
    options.args = {mode};
    // Sends the child's directory into this test's scratch directory, which also fixes the prefix
    // expected below.
    options.env = {{"TMPDIR", tmp.path()}};
    auto result = test_support::run_process(probe(), options);
    ASSERT_EQ(result.exit_code, 0);
    // The child prints the path as its first line; the newline has to go before the path is looked
    // up.
    const std::string made = result.out.substr(0, result.out.find('\n'));
    EXPECT_EQ(made.rfind(tmp.path() + "tarsel-", 0), 0u) << made;
    EXPECT_EQ(platform::file_exists(made), std::string(mode) == "tempdir-abort");
  }
}

TEST(program_dir, is_the_executable_directory_unless_overridden) {
  const std::string exe = platform::executable_path();
  ASSERT_FALSE(exe.empty());
  unsetenv("TARSEL_PROGRAM_DIR");
  // The + 1 keeps the final slash: "/a/b/prog" gives "/a/b/". The overrides below must end in
  // exactly one slash too, whether or not the variable has it.
  EXPECT_EQ(platform::program_dir(), exe.substr(0, exe.rfind('/') + 1));
  setenv("TARSEL_PROGRAM_DIR", "/opt/tarsel", 1);
  // The variable changes several times within one process, so program_dir() has to follow its
  // present value and not one remembered from the first call.
  EXPECT_EQ(platform::program_dir(), "/opt/tarsel/");
  setenv("TARSEL_PROGRAM_DIR", "/opt/tarsel/", 1);
  EXPECT_EQ(platform::program_dir(), "/opt/tarsel/");
  setenv("TARSEL_PROGRAM_DIR", "", 1);
  // An empty variable counts as unset.
  EXPECT_EQ(platform::program_dir(), exe.substr(0, exe.rfind('/') + 1));
  unsetenv("TARSEL_PROGRAM_DIR");
}

TEST(command_line, joins_the_program_and_its_arguments_with_blanks) {
  test_support::process_options options;
  options.args = {"cmdline", "x", "-go"};
  auto result = test_support::run_process(probe(), options);
  EXPECT_EQ(result.out, probe() + " cmdline x -go\n");
}

TEST(text_encoding, converts_gbk_for_display_and_back) {
  const std::string gbk = "股票实验室";  // compiled as GBK bytes
  // Five characters of two bytes each. Had the compiler kept the narrow literals as UTF-8, this
  // would be 15 and the conversions below would be fed the wrong bytes.
  EXPECT_EQ(gbk.size(), 10u);
  EXPECT_EQ(platform::gbk_to_utf8(gbk), utf8(u8"股票实验室"));
  EXPECT_EQ(platform::utf8_to_gbk(utf8(u8"股票实验室")), gbk);
  EXPECT_EQ(platform::gbk_to_utf8("plain ascii"), "plain ascii");
  // A lone lead byte at the end and an invalid pair: each offending byte is '?'.
  EXPECT_EQ(platform::gbk_to_utf8(std::string("ab\xB9", 3)), "ab?");
  // The literal is split because a hex escape takes every hex digit that follows, and "a" is one.
  EXPECT_EQ(platform::gbk_to_utf8(std::string("\xFF" "a", 2)), "?a");
}

// The sink is a plain function pointer with a context pointer, so the static function gets its
// object back through `self`. Each line is copied into a string and does not depend on the
// caller's buffer.
struct captured_lines {
  std::vector<std::string> lines;
  static void sink(void* self, const char* line) { static_cast<captured_lines*>(self)->lines.push_back(line); }
};

TEST(debug_trace, formats_into_the_sink_and_cuts_at_1023_characters) {
  captured_lines captured;
  platform::set_debug_sink(&captured_lines::sink, &captured);
  platform::debug_trace("[database] begin set_run_mode: %d time: %04d-%02d-%02d", 1, 2009, 3, 2);
  platform::debug_trace("%s", std::string(5000, 'x').c_str());
  // The sink holds a pointer to a local object, so it has to be removed before that object goes
  // out of scope.
  platform::set_debug_sink(nullptr, nullptr);
  platform::debug_trace("not captured");
  ASSERT_EQ(captured.lines.size(), 2u);
  EXPECT_EQ(captured.lines[0], "[database] begin set_run_mode: 1 time: 2009-03-02");
  EXPECT_EQ(captured.lines[1], std::string(1023, 'x'));
}

TEST(debug_trace, tarsel_debug_selects_off_standard_error_or_a_file) {
  scratch_dir dir;
  const std::string file = dir / "trace.txt";
  struct trace_case {
    std::optional<std::string> setting;
    std::string err, file;
  };
  // The file case comes last because all cases share one scratch directory: a trace file left by
  // an earlier case would break the empty content expected of the others.
  const std::vector<trace_case> cases = {
      {std::nullopt, "", ""}, {"0", "", ""}, {"1", "login =====\n", ""}, {file, "", "login =====\nlogin =====\n"}};
  for (const trace_case& c : cases) {
    SCOPED_TRACE(c.setting.value_or("unset"));
    test_support::process_options options;
    options.args = {"trace", "login ====="};
    options.env = {{"TARSEL_DEBUG", c.setting}};
    auto result = test_support::run_process(probe(), options);
    // An unset optional never equals a string, so only the file case runs twice. Two lines in the
    // file show that the second process appended.
    if (c.setting == file) result = test_support::run_process(probe(), options);  // appends
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(dir.read("trace.txt"), c.file);
  }
}

// While tracing is off a trace is skipped at the call site: its arguments
// are not even evaluated. A sink or a TARSEL_DEBUG target turns it on.
TEST(debug_trace, off_skips_the_call_and_its_arguments_on_evaluates_them_once) {
  scratch_dir dir;
  const std::string file = dir / "trace.txt";
  struct gate_case {
    std::optional<std::string> setting;
    std::string out, err, file;
  };
  const std::vector<gate_case> cases = {
      {std::nullopt, "on=0 evaluated=0\n", "", ""},
      {"0", "on=0 evaluated=0\n", "", ""},
      {"1", "on=1 evaluated=1\n", "gate 1\n", ""},
      {file, "on=1 evaluated=1\n", "", "gate 1\n"},
  };
  for (const gate_case& c : cases) {
    SCOPED_TRACE(c.setting.value_or("unset"));
    test_support::process_options options;
    options.args = {"trace-gate", "gate"};
    options.env = {{"TARSEL_DEBUG", c.setting}};
    auto result = test_support::run_process(probe(), options);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(dir.read("trace.txt"), c.file);
  }

  // In this process: a sink turns tracing on and its removal restores what
  // TARSEL_DEBUG says.
  const bool from_environment = platform::debug_trace_on();
  captured_lines captured;
  int evaluated = 0;
  platform::set_debug_sink(&captured_lines::sink, &captured);
  EXPECT_TRUE(platform::debug_trace_on());
  // The increment is the probe: `evaluated` counts how often the argument was computed, and it
  // must end at 1.
  platform::debug_trace("line %d", ++evaluated);
  platform::set_debug_sink(nullptr, nullptr);
  // Compared with the value saved earlier and not with false, since the tests themselves may run
  // with TARSEL_DEBUG set.
  EXPECT_EQ(platform::debug_trace_on(), from_environment);
  EXPECT_EQ(evaluated, 1);
  EXPECT_EQ(captured.lines, std::vector<std::string>{"line 1"});
}

struct recorded_box {
  std::string caption, text;
  unsigned style = 0;
  static int present(void* self, const char* caption, const char* text, unsigned style) {
    auto* box = static_cast<recorded_box*>(self);
    box->caption = caption;
    box->text = text;
    box->style = style;
    // Differs from the 7 ("no") that the default gives, so the caller's result shows that this
    // answer was passed through.
    return platform::IDYES;
  }
};

TEST(message_box, the_installed_presenter_answers_and_the_default_writes_a_utf8_line) {
  recorded_box box;
  platform::set_message_presenter(&recorded_box::present, &box);
  EXPECT_EQ(platform::show_message("提示", "下载失败!", platform::MB_YESNO), platform::IDYES);
  platform::set_message_presenter(nullptr, nullptr);
  // The presenter receives the program's own GBK bytes unchanged; only the default output further
  // down is converted to UTF-8.
  EXPECT_EQ(box.caption, "提示");
  EXPECT_EQ(box.text, "下载失败!");
  EXPECT_EQ(box.style, platform::MB_YESNO);

  test_support::process_options options;
  options.args = {"message"};
  auto result = test_support::run_process(probe(), options);
  EXPECT_EQ(result.err, utf8(u8"[提示] 下载失败!\n"));
  EXPECT_EQ(result.out, "7\n");  // nobody to ask: "no"
}

TEST(shell_open, opens_web_addresses_only_and_without_a_shell) {
  scratch_dir dir;
  const std::string record = dir / "opened";
  // A fake opener that appends its argument count and first argument to the record. Its directory
  // goes to the front of PATH, so it is found before an installed xdg-open.
  dir.write("bin/xdg-open", "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" + record + "'\n", 0755);
  const char* old_path = getenv("PATH");
  // Copied at once, because the pointer from getenv may no longer be valid after setenv changes
  // the variable.
  const std::string saved = old_path ? old_path : "";
  setenv("PATH", (dir.path() + "bin:" + saved).c_str(), 1);

  for (const char* refused : {"ftp://example/", "file:///etc/passwd", "javascript:alert(1)", "www.example.com",
                              "http://a\nb", ""})
    EXPECT_FALSE(platform::shell_open(refused)) << refused;
  // A shell would split this at the blank and the semicolon and run "touch x". The record must
  // therefore show a count of 1 and the whole text, and no file "x" may appear in the working
  // directory.
  const std::string tricky = "http://127.0.0.1:8848/a b;$(touch x)&c=1";
  EXPECT_TRUE(platform::shell_open(tricky));
  // The scheme is matched without regard to case, yet the address is handed on as written.
  EXPECT_TRUE(platform::shell_open("HTTPS://127.0.0.1/"));
  setenv("PATH", saved.c_str(), 1);

  std::string seen;
  // shell_open does not wait for the opener, so the record is polled until it has two lines, for
  // about two seconds at least (200 rounds of 10 ms) before giving up.
  for (int i = 0; i < 200 && std::count(seen.begin(), seen.end(), '\n') < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    seen = dir.read("opened");
  }
  // Each address arrived as one argument, untouched; the second call may finish first.
  const std::string first = "1|" + tricky + "\n", second = "1|HTTPS://127.0.0.1/\n";
  EXPECT_TRUE(seen == first + second || seen == second + first) << seen;
  EXPECT_FALSE(platform::file_exists("x"));
}

TEST(process, starts_programs_in_a_working_directory_and_waits_when_asked) {
  scratch_dir dir;
  // The delay makes waiting visible: a call that returned early would find no "where" file yet.
  dir.write("record.sh", "#!/bin/sh\nsleep 0.1\npwd > \"$1\"\n", 0755);
  EXPECT_TRUE(platform::start_process(dir / "record.sh", {dir / "where"}, "/tmp", true));
  EXPECT_EQ(dir.read("where"), "/tmp\n");  // written before the call returned
  EXPECT_FALSE(platform::start_process(dir / "missing", {}, "", true));
}

}  // namespace
