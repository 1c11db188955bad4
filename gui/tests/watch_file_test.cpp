// The watch list kept beside the account: written whole with mode 0600 as
// 4-byte codes, read back in order, and a damaged file (or anything but a
// plain file under its name) read as an empty list with its reason.
#include "gui/desk/watch_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/test_support/scratch_dir.h"

namespace {

class watch_file_test : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "data");
    setenv("TARSEL_PROGRAM_DIR", dir_.path().c_str(), 1);
  }
  void TearDown() override { unsetenv("TARSEL_PROGRAM_DIR"); }
  void write_bytes(const std::string& bytes) { std::ofstream(watch_file_path("trader"), std::ios::binary) << bytes; }
  std::string file_bytes() {
    std::ifstream in(watch_file_path("trader"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  test_support::scratch_dir dir_;
};

TEST_F(watch_file_test, the_list_is_kept_as_four_byte_codes_in_a_private_file) {
  EXPECT_EQ(watch_file_path("trader"), dir_ / "data/watch_trader.db");
  EXPECT_TRUE(read_watch_file("trader").codes.empty());  // none kept yet
  EXPECT_TRUE(read_watch_file("trader").damage.empty());
  ASSERT_EQ(write_watch_file("trader", {"600036", "000001", "999999"}), 0);
  // 600036 = 0x0927A4, 1, 999999 = 0x0F423F, little-endian.
  EXPECT_EQ(file_bytes(), std::string("\xE4\x27\x09\x00\x01\x00\x00\x00\x3F\x42\x0F\x00", 12));
  const watch_file_content back = read_watch_file("trader");
  EXPECT_EQ(back.codes, (std::vector<std::string>{"600036", "000001", "999999"}));
  EXPECT_TRUE(back.damage.empty());
  struct stat st{};
  ASSERT_EQ(stat(watch_file_path("trader").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(read_watch_file("other").codes.empty());  // another user's list is not this one
  ASSERT_EQ(write_watch_file("trader", {}), 0);          // emptied: an empty file, read as an empty list
  EXPECT_EQ(file_bytes(), "");
  EXPECT_TRUE(read_watch_file("trader").codes.empty());
  EXPECT_TRUE(read_watch_file("trader").damage.empty());
}

TEST_F(watch_file_test, what_is_no_list_is_refused_before_anything_is_written) {
  ASSERT_EQ(write_watch_file("trader", {"600036"}), 0);
  EXPECT_EQ(write_watch_file("trader", {"60003"}), EINVAL);
  EXPECT_EQ(write_watch_file("trader", {"60003x"}), EINVAL);
  EXPECT_EQ(write_watch_file("trader", std::vector<std::string>(max_watch_codes + 1, "600000")), EINVAL);
  EXPECT_EQ(write_watch_file("../x", {"600036"}), EINVAL);
  EXPECT_EQ(watch_file_path("../x"), "");
  EXPECT_EQ(read_watch_file("trader").codes, std::vector<std::string>{"600036"});
}

TEST_F(watch_file_test, a_damaged_file_reads_as_an_empty_list_with_its_reason) {
  const std::string one("\xE4\x27\x09\x00", 4);
  const std::string too_large = std::string("\x40\x42\x0F\x00", 4);  // 1000000: no code
  for (const std::string& bytes : {one + "\x01", one + too_large, one + one, std::string(4 * (max_watch_codes + 1), '\0')}) {
    write_bytes(bytes);
    const watch_file_content c = read_watch_file("trader");
    EXPECT_TRUE(c.codes.empty()) << bytes.size();
    EXPECT_NE(c.damage.find("watch_trader.db"), std::string::npos) << bytes.size();
    EXPECT_EQ(file_bytes(), bytes);  // reading changes nothing
  }
  // The next change replaces the damaged file whole.
  ASSERT_EQ(write_watch_file("trader", {"600036"}), 0);
  EXPECT_EQ(read_watch_file("trader").codes, std::vector<std::string>{"600036"});
  EXPECT_TRUE(read_watch_file("trader").damage.empty());
}

TEST_F(watch_file_test, a_link_or_a_fifo_under_the_name_is_never_read_through) {
  const std::string elsewhere = dir_ / "elsewhere.db";
  std::ofstream(elsewhere, std::ios::binary) << std::string("\xE4\x27\x09\x00", 4);
  ASSERT_EQ(symlink(elsewhere.c_str(), watch_file_path("trader").c_str()), 0);
  watch_file_content c = read_watch_file("trader");
  EXPECT_TRUE(c.codes.empty());
  EXPECT_FALSE(c.damage.empty());
  // Replacing the list replaces the link, not the file it points to.
  ASSERT_EQ(write_watch_file("trader", {"000001"}), 0);
  struct stat st{};
  ASSERT_EQ(lstat(watch_file_path("trader").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(std::filesystem::file_size(elsewhere), 4u);
  std::ifstream in(elsewhere, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("\xE4\x27\x09\x00", 4));
  std::filesystem::remove(watch_file_path("trader"));
  ASSERT_EQ(mkfifo(watch_file_path("trader").c_str(), 0600), 0);
  c = read_watch_file("trader");  // answers at once: a FIFO is not opened for reading
  EXPECT_TRUE(c.codes.empty());
  EXPECT_FALSE(c.damage.empty());
}

}  // namespace
