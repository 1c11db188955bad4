// The INI reader against real files: the Windows profile-reader rules the
// settings files rely on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/ini_reader.h"
#include "tests/test_support/scratch_dir.h"

namespace {

using test_support::scratch_dir;

// One row of the lookup table. content is a std::string so that it can hold NUL bytes, size is the
// buffer size told to the reader, and the length of expected doubles as the expected return count.
struct lookup_case {
  const char* name;
  std::string content;
  const char* section;
  const char* key;
  const char* default_value;
  unsigned size;
  std::string expected;
};
// googletest finds this by argument-dependent lookup and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const lookup_case& c, std::ostream* os) { *os << c.name; }

std::string read_string(const std::string& path, const char* section, const char* key, const char* def,
                        unsigned size, unsigned* count) {
  std::vector<char> buffer(size + 1, '#');  // one guard byte past the buffer
  *count = platform::read_ini_string(section, key, def, buffer.data(), size, path.c_str());
  EXPECT_EQ(buffer[size], '#') << "wrote past the buffer";
  // With size 0 the reader writes no terminator and the buffer holds only the guard byte, so it
  // must not be read as a C string.
  if (size == 0) return std::string();
  return std::string(buffer.data());
}

// Rows to trace when changing the parser: in unclosed_header_is_no_section, "[b" has no ']' and no
// '=', so it is skipped and k=5 still belongs to [a]. In only_first_section_searched, the second
// [a] header ends the search, so its k is not seen and the default comes back. In value_cut, a
// size of 4 leaves room for "abc" and the terminator. nul_ends_value passes the length 12
// explicitly, because a plain literal would stop at the embedded NUL.
const std::vector<lookup_case>& lookup_cases() {
  static const std::vector<lookup_case> cases = {
      {"plain", "[login]\nserver=1\n", "login", "server", "", 260, "1"},
      {"section_case", "[LoGiN]\nserver=1\n", "login", "server", "", 260, "1"},
      {"key_case", "[login]\nSERVER=1\n", "Login", "sErVeR", "", 260, "1"},
      {"other_section_key_not_seen", "[a]\nk=1\n[b]\nx=2\n", "b", "k", "d", 260, "d"},
      {"first_section_wins", "[a]\nk=1\n[A]\nk=2\n", "a", "k", "", 260, "1"},
      {"only_first_section_searched", "[a]\nx=1\n[a]\nk=2\n", "a", "k", "d", 260, "d"},
      {"first_key_wins", "[a]\nk=1\nK=2\n", "a", "k", "", 260, "1"},
      {"prefix_names_differ", "[ab]\nk=1\n[a]\nkey2=2\nkey=3\n", "a", "key", "", 260, "3"},
      {"blanks_trimmed", "  [ a ] \t\n \t k \t=\t v w \t\n", "a", "k", "", 260, "v w"},
      {"crlf", "[a]\r\nk=v\r\nz=w\r\n", "a", "k", "", 260, "v"},
      {"no_final_newline", "[a]\nk=last", "a", "k", "", 260, "last"},
      {"double_quotes", "[a]\nk=\" in \"\n", "a", "k", "", 260, " in "},
      {"single_quotes", "[a]\nk='x'\n", "a", "k", "", 260, "x"},
      {"one_pair_only", "[a]\nk=\"\"x\"\"\n", "a", "k", "", 260, "\"x\""},
      {"mismatched_quotes_kept", "[a]\nk=\"x'\n", "a", "k", "", 260, "\"x'"},
      {"lone_quote_kept", "[a]\nk=\"\n", "a", "k", "", 260, "\""},
      {"empty_quotes", "[a]\nk=\"\"\n", "a", "k", "d", 260, ""},
      {"empty_value_is_not_missing", "[a]\nk=\n", "a", "k", "d", 260, ""},
      {"equals_in_value", "[a]\nk=a=b\n", "a", "k", "", 260, "a=b"},
      {"comment_lines", "[a]\n;k=1\n  ; k=2\nk=3\n", "a", "k", "", 260, "3"},
      {"lines_without_equals", "[a]\njunk\n\n   \nk=4\n", "a", "k", "", 260, "4"},
      {"key_before_any_section", "k=1\n[a]\nx=2\n", "a", "k", "d", 260, "d"},
      {"unclosed_header_is_no_section", "[a]\n[b\nk=5\n", "a", "k", "", 260, "5"},
      {"gbk_bytes_pass", "[a]\nk=\xC4\xE3\xBA\xC3\xA3\xA1\n", "a", "k", "", 260, "\xC4\xE3\xBA\xC3\xA3\xA1"},
      {"gbk_section_name", "[\xB9\xC9\xC6\xB1]\nk=6\n", "\xB9\xC9\xC6\xB1", "k", "", 260, "6"},
      {"utf8_bom_skipped", "\xEF\xBB\xBF[a]\nk=7\n", "a", "k", "", 260, "7"},
      {"nul_ends_value", std::string("[a]\nk=ab\0cd\n", 12), "a", "k", "", 260, "ab"},
      {"missing_section", "[a]\nk=1\n", "b", "k", "dflt", 260, "dflt"},
      {"missing_key", "[a]\nk=1\n", "a", "q", "dflt", 260, "dflt"},
      {"empty_file", "", "a", "k", "dflt", 260, "dflt"},
      {"default_trailing_blanks_dropped", "", "a", "k", "d \t ", 260, "d"},
      {"value_cut", "[a]\nk=abcdef\n", "a", "k", "", 4, "abc"},
      {"value_exact_fit", "[a]\nk=abc\n", "a", "k", "", 4, "abc"},
      {"size_one", "[a]\nk=abc\n", "a", "k", "", 1, ""},
      {"default_cut", "", "a", "k", "abcdef", 3, "ab"},
      {"quotes_removed_before_cut", "[a]\nk=\"abcdef\"\n", "a", "k", "", 4, "abc"},
  };
  return cases;
}

class ini_lookup : public testing::TestWithParam<lookup_case> {};

// Runs each row twice, through a real file and through the in-memory parser, so a difference
// between the two paths shows up. The count must equal the text length without the terminator,
// after any cut: 3 for value_cut.
TEST_P(ini_lookup, answers_the_windows_value) {
  const lookup_case& c = GetParam();
  scratch_dir dir;
  dir.write("file.ini", c.content);
  unsigned count = 0;
  std::string value = read_string(dir / "file.ini", c.section, c.key, c.default_value, c.size, &count);
  EXPECT_EQ(value, c.expected);
  EXPECT_EQ(count, c.expected.size());

  // The in-memory parser gives the same answer.
  std::vector<char> buffer(c.size + 1, '#');
  // The explicit content length carries rows with an embedded NUL whole, and the fresh '#' fill
  // keeps the file result from standing in for this one.
  unsigned mem_count = platform::read_ini_text(c.content.data(), c.content.size(), c.section, c.key,
                                               c.default_value, buffer.data(), c.size);
  EXPECT_EQ(mem_count, count);
  EXPECT_EQ(std::string(buffer.data()), c.expected);
}

// The case name becomes part of the test name, so names in the table must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(cases, ini_lookup, testing::ValuesIn(lookup_cases()),
                         [](const testing::TestParamInfo<lookup_case>& info) { return info.param.name; });

// The three ways to have no file end alike: the open fails, the directory opens but is not a
// regular file, and a null path is turned away before any open. The 'z' fill shows that the
// default was really written, and 4 is the length of "dflt".
TEST(ini_reader, missing_file_directory_and_null_path_give_the_default) {
  scratch_dir dir;
  unsigned count = 0;
  EXPECT_EQ(read_string(dir / "none.ini", "a", "k", "dflt", 260, &count), "dflt");
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(read_string(dir.path(), "a", "k", "dflt", 260, &count), "dflt");
  char out[8] = "zzzzzzz";
  EXPECT_EQ(platform::read_ini_string("a", "k", "dflt", out, sizeof out, nullptr), 4u);
  EXPECT_STREQ(out, "dflt");
}

// A null section or key is answered with the default although the file holds a matching k. A null
// default still writes a terminator, so out becomes "" with a count of 0.
TEST(ini_reader, null_names_read_as_missing_and_null_default_as_empty) {
  scratch_dir dir;
  dir.write("f.ini", "[a]\nk=1\n");
  const std::string path = dir / "f.ini";
  char out[8] = "zzzzzzz";
  EXPECT_EQ(platform::read_ini_string(nullptr, "k", "d", out, sizeof out, path.c_str()), 1u);
  EXPECT_STREQ(out, "d");
  EXPECT_EQ(platform::read_ini_string("a", nullptr, "d", out, sizeof out, path.c_str()), 1u);
  EXPECT_STREQ(out, "d");
  EXPECT_EQ(platform::read_ini_string("a", "x", nullptr, out, sizeof out, path.c_str()), 0u);
  EXPECT_STREQ(out, "");
}

// Both calls find k, so what is tested is the copy step: it returns 0 before touching out when the
// size is 0 or the pointer is null, even with a size of 8 beside it.
TEST(ini_reader, zero_size_buffer_is_left_alone) {
  scratch_dir dir;
  dir.write("f.ini", "[a]\nk=1\n");
  char out[2] = {'x', 'y'};
  EXPECT_EQ(platform::read_ini_string("a", "k", "d", out, 0, (dir / "f.ini").c_str()), 0u);
  EXPECT_EQ(out[0], 'x');
  EXPECT_EQ(platform::read_ini_string("a", "k", "d", nullptr, 8, (dir / "f.ini").c_str()), 0u);
}

// Takes one path through absent, written, rewritten and removed; a reader that cached text, or
// remembered that the file was missing, would return a stale answer at one of these steps.
TEST(ini_reader, every_call_reads_the_file_again) {
  scratch_dir dir;
  const std::string path = dir / "f.ini";
  unsigned count = 0;
  EXPECT_EQ(read_string(path, "a", "k", "none", 260, &count), "none");
  dir.write("f.ini", "[a]\nk=old\n");
  EXPECT_EQ(read_string(path, "a", "k", "none", 260, &count), "old");
  dir.write("f.ini", "[a]\nk=new value\n");
  EXPECT_EQ(read_string(path, "a", "k", "none", 260, &count), "new value");
  std::remove(path.c_str());
  EXPECT_EQ(read_string(path, "a", "k", "none", 260, &count), "none");
}

TEST(ini_reader, files_beyond_the_size_bound_read_as_missing) {
  scratch_dir dir;
  // The trailing ';' turns the padding into one long comment line, so the filler cannot affect the
  // lookup and only the file size differs between the two reads.
  const std::string head = "[a]\nk=v\n;";
  // Exactly ini_max_file_size bytes: the bound itself is still accepted, and the single byte added
  // below tips the file over it.
  std::string at_bound = head + std::string(platform::ini_max_file_size - head.size(), 'x');
  dir.write("bound.ini", at_bound);
  unsigned count = 0;
  EXPECT_EQ(read_string(dir / "bound.ini", "a", "k", "d", 260, &count), "v");
  dir.write("over.ini", at_bound + "x");
  EXPECT_EQ(read_string(dir / "over.ini", "a", "k", "d", 260, &count), "d");
}

// Nobody opens the pipe for writing, so a plain read-only open would wait forever. A reader that
// lost its non-blocking open would therefore hang here rather than fail an expectation; once open,
// the pipe is refused because it is not a regular file.
TEST(ini_reader, a_fifo_reads_as_missing_without_blocking) {
  scratch_dir dir;
  const std::string path = dir / "pipe.ini";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  unsigned count = 0;
  EXPECT_EQ(read_string(path, "a", "k", "d", 260, &count), "d");
}

}  // namespace
