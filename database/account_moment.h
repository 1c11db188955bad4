// account_moment: how far a trading account has got in its replay, stored
// beside the account files as "moment_<user>.db" (one 10-byte record,
// replaced whole). Without it a restart, or leaving and re-entering trading
// mode, would replay the day from 9:30:00 again while its fills stay: the
// same stretch of the day traded twice, with hindsight.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/date_stamp.h"

#pragma pack(push, 1)
struct account_moment {
  date_stamp moment;             // the replay moment reached (date and time of day)
  std::int32_t day_start_index;  // calendar index whose day-start processing last ran; -1: none
};
#pragma pack(pop)

static_assert(sizeof(account_moment) == 10);
static_assert(offsetof(account_moment, day_start_index) == 6);

inline constexpr std::int32_t no_day_start_index = -1;
