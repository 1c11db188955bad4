// st_days: the days each stock was under special treatment (ST), as the
// importer keeps them from files that say so day by day (baostock's isST
// column), in the one file "data/st_days.db" of the data servers' tree
// (packed, served and cached like tl.db). A tree without the file, or a
// code or day the file does not cover, leaves the question to the stock's
// current name.
//
// The content is a sequence of st_day_run records, sorted by code, then by
// first day; the runs of one code do not overlap. Each run is a stretch of
// days the files covered with the same answer: st 1 on ST days, 0 on the
// others, so a day between two runs (not covered) stays unknown. Days are
// date keys (year * 65536 + month * 256 + day), which is also a day_date
// read as one little-endian u32. A run cut by a later import may have a
// bound that names no calendar day (the day before the 1st: day 0); bounds
// only ever compare as numbers.
//
// Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* st_days_relative_path = "data/st_days.db";

#pragma pack(push, 1)
struct st_day_run {
  std::int32_t code;   // the number of the six-digit code text
  std::uint32_t first; // date key of the run's first covered day
  std::uint32_t last;  // date key of its last covered day (inclusive)
  std::int32_t st;     // 1: ST on every day of the run; 0: on none
};
#pragma pack(pop)

static_assert(sizeof(st_day_run) == 16);
static_assert(offsetof(st_day_run, first) == 4);
static_assert(offsetof(st_day_run, last) == 8);
static_assert(offsetof(st_day_run, st) == 12);

// The runs of a file's unpacked content; empty when its size is not a
// whole number of records.
std::vector<st_day_run> st_runs_of(const std::vector<std::uint8_t>& content);

// Whether `code` was ST on `day` (a date key): nothing when no run covers it.
std::optional<bool> st_on_day(const std::vector<st_day_run>& runs, std::int32_t code, std::uint32_t day);

// The runs of `existing` with the days of `imported` (code -> date key ->
// ST) laid over them: for a code the import covers, its days from the
// first to the last imported one are the import's (existing runs are cut
// to what lies outside that span); other codes keep their runs. Consecutive
// imported days with the same answer form one run. Sorted as the file is.
std::vector<st_day_run> merge_st_runs(const std::vector<st_day_run>& existing,
                                      const std::map<std::int32_t, std::map<std::uint32_t, bool>>& imported);
