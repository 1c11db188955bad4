// The tree's ST days: what a lookup answers inside, between and outside the
// runs, and how an import's days lay over the runs already in the tree.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/st_days.h"

namespace {

constexpr std::uint32_t key(unsigned y, unsigned m, unsigned d) { return y << 16 | m << 8 | d; }

TEST(st_days, consecutive_imported_days_form_runs_and_a_later_import_replaces_only_its_own_span) {
  // 600001: ST from 2010-01-06 to 01-07, covered 01-04 .. 01-08.
  std::map<std::int32_t, std::map<std::uint32_t, bool>> first{
      {600001, {{key(2010, 1, 4), false}, {key(2010, 1, 5), false}, {key(2010, 1, 6), true},
                {key(2010, 1, 7), true}, {key(2010, 1, 8), false}}},
      {600002, {{key(2010, 1, 4), true}}}};
  const std::vector<st_day_run> runs = merge_st_runs({}, first);
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].first, key(2010, 1, 4));
  EXPECT_EQ(runs[0].last, key(2010, 1, 5));
  EXPECT_EQ(runs[1].st, 1);
  EXPECT_EQ(runs[1].last, key(2010, 1, 7));

  // A second import of 600001 over 01-07 .. 01-08 says not ST on both.
  std::map<std::int32_t, std::map<std::uint32_t, bool>> second{
      {600001, {{key(2010, 1, 7), false}, {key(2010, 1, 8), false}}}};
  const std::vector<st_day_run> merged = merge_st_runs(runs, second);
  struct row {
    std::int32_t code;
    std::uint32_t day;
    int answer;  // 1 ST, 0 not, -1 not covered
  };
  const row rows[] = {
      {600001, key(2010, 1, 1), -1},  // before the first run
      {600001, key(2010, 1, 4), 0},   {600001, key(2010, 1, 6), 1},
      {600001, key(2010, 1, 7), 0},   // the second import's answer
      {600001, key(2010, 1, 8), 0},   {600001, key(2010, 1, 11), -1},
      {600002, key(2010, 1, 4), 1},   // another code keeps its run
      {600003, key(2010, 1, 4), -1},
  };
  for (const row& r : rows) {
    const auto told = st_on_day(merged, r.code, r.day);
    EXPECT_EQ(told ? int(*told) : -1, r.answer) << r.code << " " << (r.day & 0xff);
  }
  for (std::size_t i = 1; i < merged.size(); ++i) {
    if (merged[i].code == merged[i - 1].code) {
      EXPECT_GT(merged[i].first, merged[i - 1].last);
    }
  }
}

TEST(st_days, content_that_is_not_whole_records_gives_no_runs) {
  EXPECT_TRUE(st_runs_of(std::vector<std::uint8_t>(17)).empty());
  EXPECT_EQ(st_runs_of(std::vector<std::uint8_t>(32)).size(), 2u);
}

}  // namespace
