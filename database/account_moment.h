// account_moment: how far a trading account has got in its replay, stored
// beside the account files as "moment_<user>.db" (one 11-byte record,
// replaced whole). Without it a restart, or leaving and re-entering trading
// mode, would replay the day from 9:30:00 again while its fills stay: the
// same stretch of the day traded twice, with hindsight.
//
// An earlier version wrote the first 10 bytes only; such a record reads
// with `t_plus_one` = moment_t_plus_one_unknown.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/date_stamp.h"

inline constexpr std::uint8_t moment_t_plus_one_unknown = 2;

#pragma pack(push, 1)
struct account_moment {
  date_stamp moment;             // the replay moment reached (date and time of day)
  std::int32_t day_start_index;  // calendar index whose day-start processing last ran; -1: none
  // The T+1 switch in force on the day of day_start_index (fixed at that
  // day's start: a change of the setting applies from the next day): 1 T+1,
  // 0 T+0, moment_t_plus_one_unknown when none was fixed for that day.
  std::uint8_t t_plus_one = moment_t_plus_one_unknown;
};
#pragma pack(pop)

static_assert(sizeof(account_moment) == 11);
static_assert(offsetof(account_moment, day_start_index) == 6);
static_assert(offsetof(account_moment, t_plus_one) == 10);

// The size of the record an earlier version wrote (no T+1 byte).
inline constexpr std::size_t account_moment_size_v1 = 10;

inline constexpr std::int32_t no_day_start_index = -1;
