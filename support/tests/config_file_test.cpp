// The settings reader against real files in a program directory of the test's
// own (TARSEL_PROGRAM_DIR).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/config_file.h"
#include "tests/test_support/scratch_dir.h"

namespace {

using test_support::scratch_dir;

// Points the program directory at a fresh scratch directory for one test.
class config_file_test : public testing::Test {
 protected:
  // The last argument 1 makes setenv overwrite a value that is already set, so each test sees its
  // own directory even if the variable came from outside.
  void SetUp() override { setenv("TARSEL_PROGRAM_DIR", dir_.path().c_str(), 1); }
  void TearDown() override { unsetenv("TARSEL_PROGRAM_DIR"); }
  // Cuts exactly one character, so it relies on scratch_dir::path() ending in '/'. The reader is
  // expected to report its directory without that slash.
  std::string dir_without_slash() const { return dir_.path().substr(0, dir_.path().size() - 1); }
  scratch_dir dir_;
};

TEST_F(config_file_test, open_config_places_the_file_in_the_program_directory) {
  config_file reader = config_file::open_config("general.cfg");
  EXPECT_EQ(reader.directory(), dir_without_slash());
  EXPECT_EQ(reader.path(), dir_without_slash() + "/general.cfg");

  // The same without a trailing '/' in the override.
  setenv("TARSEL_PROGRAM_DIR", dir_without_slash().c_str(), 1);
  // A new reader is opened after the override has changed, so the result does not depend on an
  // older object.
  reader = config_file::open_config("appver.txt");
  EXPECT_EQ(reader.directory(), dir_without_slash());
  EXPECT_EQ(reader.path(), dir_without_slash() + "/appver.txt");
}

TEST_F(config_file_test, reads_values_case_insensitively_and_empty_when_missing) {
  // Mixes CRLF ends with blanks around "=" and after the value: "KType6 = -3 " has to come back as
  // "-3".
  dir_.write("general.cfg", "[KGraph]\r\nKType0=12\r\nKType6 = -3 \r\n[install]\r\nhttp_timeout=30\r\n");
  config_file reader = config_file::open_config("general.cfg");
  EXPECT_EQ(reader.read_value("KGraph", "KType0"), "12");
  EXPECT_EQ(reader.read_value("kgraph", "ktype6"), "-3");
  EXPECT_EQ(reader.read_value("install", "http_timeout"), "30");
  // KType0 exists under [KGraph] alone. A lookup that ignored the section would return "12" here.
  EXPECT_EQ(reader.read_value("install", "KType0"), "");
  EXPECT_EQ(reader.read_value("nosuch", "KType0"), "");
  EXPECT_EQ(config_file::open_config("missing.cfg").read_value("KGraph", "KType0"), "");
}

TEST_F(config_file_test, set_path_reads_a_file_elsewhere) {
  scratch_dir other;
  other.write("webcfg.txt", "[wt_host]\nnum=1\nwt_host_1=http://127.0.0.1:8080/\n");
  config_file reader = config_file::open_config("webcfg.txt");
  EXPECT_EQ(reader.read_value("wt_host", "num"), "");  // not in the program directory
  reader.set_path(other / "webcfg.txt");
  EXPECT_EQ(reader.path(), other / "webcfg.txt");
  // set_path moves the file that is read, while directory() goes on naming the program directory.
  EXPECT_EQ(reader.directory(), dir_without_slash());
  EXPECT_EQ(reader.read_value("wt_host", "wt_host_1"), "http://127.0.0.1:8080/");
}

TEST_F(config_file_test, a_long_value_is_cut_to_259_characters) {
  std::string value;
  // The repeating alphabet makes a shifted or wrongly placed cut visible. Of the 300 characters,
  // indexes 0 to 258 are to survive, the last of them 'y' (258 % 26 = 24).
  for (int i = 0; i < 300; ++i) value += static_cast<char>('a' + i % 26);
  dir_.write("general.cfg", "[s]\nk=" + value + "\n");
  std::string read = config_file::open_config("general.cfg").read_value("s", "k");
  EXPECT_EQ(read.size(), 259u);
  EXPECT_EQ(read, value.substr(0, 259));
}

TEST_F(config_file_test, an_edit_between_two_reads_is_seen) {
  dir_.write("general.cfg", "[login]\nserver=0\n");
  config_file reader = config_file::open_config("general.cfg");
  EXPECT_EQ(reader.read_value("login", "server"), "0");
  // The same reader object is asked again without being reopened, so content kept from the first
  // read would still give "0".
  dir_.write("general.cfg", "[login]\nserver=1\n");
  EXPECT_EQ(reader.read_value("login", "server"), "1");
}

struct preference_case {
  const char* name;
  const char* content;  // null: no general.cfg at all
  int expected;
};
// Lets GoogleTest print the case name in messages instead of the raw bytes of the struct.
void PrintTo(const preference_case& c, std::ostream* os) { *os << c.name; }

// Deriving from config_file_test gives every case an empty program directory, so no general.cfg is
// found unless the case writes one.
class login_server_preference_test : public config_file_test,
                                     public testing::WithParamInterface<preference_case> {};

TEST_P(login_server_preference_test, only_exactly_one_selects_the_second_group) {
  const preference_case& c = GetParam();
  // A null content leaves the file out altogether, which differs from a file whose key has an
  // empty value.
  if (c.content) dir_.write("general.cfg", c.content);
  EXPECT_EQ(login_server_preference(), c.expected);
}

// The value is judged as text: " 1 " counts once its blanks are trimmed, but "01" gives 0 although
// it is the same number. The case names become part of the test names, so they must be unique and
// hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    cases, login_server_preference_test,
    testing::Values(preference_case{"one", "[login]\nserver=1\n", 1},
                    preference_case{"one_with_blanks_and_crlf", "[LOGIN]\r\n Server = 1 \r\n", 1},
                    preference_case{"zero", "[login]\nserver=0\n", 0},
                    preference_case{"two", "[login]\nserver=2\n", 0},
                    preference_case{"zero_one", "[login]\nserver=01\n", 0},
                    preference_case{"empty", "[login]\nserver=\n", 0},
                    preference_case{"missing_key", "[login]\nother=1\n", 0},
                    preference_case{"other_section", "[KGraph]\nserver=1\n", 0},
                    preference_case{"missing_file", nullptr, 0}),
    [](const testing::TestParamInfo<preference_case>& info) { return info.param.name; });

}  // namespace
