// replay_clock_state: what the replay clock tells about itself (schedule
// slot 9), and the speeds it runs at. Packed, so that it crosses the
// operation table with the same layout whatever the compiler.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/date_stamp.h"

// Speeds: replayed seconds per wall-clock second. replay_speed_fastest runs
// the replay as fast as the modules answer, one replayed minute per step.
inline constexpr std::int32_t replay_speed_fastest = 0;
inline constexpr std::int32_t replay_speeds[] = {1, 2, 5, 10, 30, 60, replay_speed_fastest};

constexpr bool is_replay_speed(std::int32_t speed) {
  for (std::int32_t s : replay_speeds)
    if (s == speed) return true;
  return false;
}

#pragma pack(push, 1)
struct replay_clock_state {
  date_stamp moment;             // the current replay moment, as slot 3 answers it
  std::int32_t trading_seconds;  // its time of day on the trading clock (0 = 9:30:00, 14400 = 15:00:00)
  std::int32_t speed;            // one of replay_speeds
  std::int32_t stop_at;          // trading seconds at which playing pauses by itself; -1 none
  std::uint32_t days_started;    // MSG_DAY_START messages sent so far
  std::uint8_t playing;          // 1 while the clock advances on its own
  std::uint8_t day_running;      // 1 while a replay day is started and not yet ended
  std::uint8_t day_ended;        // 1 when the day reached 15:00:00 and the calendar did not move on
  std::uint8_t reserved;         // zero
};
#pragma pack(pop)

static_assert(sizeof(replay_clock_state) == 26);
static_assert(offsetof(replay_clock_state, trading_seconds) == 6);
static_assert(offsetof(replay_clock_state, speed) == 10);
static_assert(offsetof(replay_clock_state, stop_at) == 14);
static_assert(offsetof(replay_clock_state, days_started) == 18);
static_assert(offsetof(replay_clock_state, playing) == 22);
