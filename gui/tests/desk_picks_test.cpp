// The desk page's picks kept beside the account: written whole with mode
// 0600, read back, and anything else under the name read as the defaults.
#include "gui/desk/desk_picks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/test_support/scratch_dir.h"

namespace {

class desk_picks_test : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "data");
    setenv("TARSEL_PROGRAM_DIR", dir_.path().c_str(), 1);
  }
  void TearDown() override { unsetenv("TARSEL_PROGRAM_DIR"); }
  void write_text(const std::string& text) { std::ofstream(desk_picks_path("trader"), std::ios::binary) << text; }
  test_support::scratch_dir dir_;
};

TEST_F(desk_picks_test, kept_picks_are_read_back_from_a_private_file_beside_the_account) {
  EXPECT_EQ(desk_picks_path("trader"), dir_ / "data/deskpicks_trader.db");
  const desk_picks none = read_desk_picks("trader");  // nothing kept yet: the defaults
  EXPECT_EQ(none.period, "1");
  EXPECT_EQ(none.volume_unit, "lot");
  desk_picks p;
  p.period = "line";
  p.indicator = "MACD";
  p.params = "12,26,9";
  p.volume_unit = "share";
  ASSERT_EQ(write_desk_picks("trader", p), 0);
  const desk_picks back = read_desk_picks("trader");
  EXPECT_EQ(back.period, "line");
  EXPECT_EQ(back.indicator, "MACD");
  EXPECT_EQ(back.params, "12,26,9");
  EXPECT_EQ(back.volume_unit, "share");
  struct stat st{};
  ASSERT_EQ(stat(desk_picks_path("trader").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(read_desk_picks("other").volume_unit, "lot");  // another user's are not these
}

TEST_F(desk_picks_test, values_outside_their_sets_are_refused_and_read_as_the_defaults) {
  struct refused_case {
    const char* period;
    const char* indicator;
    const char* params;
    const char* unit;
  };
  for (const refused_case& c : {refused_case{"7", "", "", "lot"}, refused_case{"1", "macd", "", "lot"},
                                refused_case{"1", "MACD", "12,,9", "lot"}, refused_case{"1", "MACD", "1,2,3,4,5,6,7", "lot"},
                                refused_case{"1", "", "", "kg"}}) {
    desk_picks p;
    p.period = c.period;
    p.indicator = c.indicator;
    p.params = c.params;
    p.volume_unit = c.unit;
    EXPECT_FALSE(desk_picks_refusal(p).empty()) << c.period << " " << c.indicator << " " << c.params << " " << c.unit;
    EXPECT_EQ(write_desk_picks("trader", p), EINVAL);
  }
  // A file someone edited: each bad value, an unknown key and a line
  // without '=' leave the default; the good ones count.
  write_text("period=9\nindicator=../x\nparams=12,26,9\nvolume_unit=share\ncolour=red\nnonsense\n");
  const desk_picks back = read_desk_picks("trader");
  EXPECT_EQ(back.period, "1");
  EXPECT_EQ(back.indicator, "");
  EXPECT_EQ(back.params, "12,26,9");
  EXPECT_EQ(back.volume_unit, "share");
  EXPECT_EQ(desk_picks_path("../trader"), "");
  EXPECT_EQ(write_desk_picks("../trader", desk_picks{}), EINVAL);
}

TEST_F(desk_picks_test, a_link_under_the_name_is_not_read_through) {
  const std::string elsewhere = dir_ / "elsewhere.txt";
  std::ofstream(elsewhere) << "volume_unit=share\n";
  ASSERT_EQ(symlink(elsewhere.c_str(), desk_picks_path("trader").c_str()), 0);
  EXPECT_EQ(read_desk_picks("trader").volume_unit, "lot");
}

}  // namespace
