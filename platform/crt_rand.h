// The pseudo-random generator of the Microsoft C run-time library, so that
// seeded choices are reproducible: state = state * 214013 + 2531011,
// value = (state >> 16) & 0x7fff. One state per process, initially seed 1.
#pragma once

namespace platform {

inline constexpr int crt_rand_max = 0x7fff;

void crt_srand(unsigned seed) noexcept;

// The next value, 0 to 32767. Thread-safe (each call takes one step).
int crt_rand() noexcept;

}  // namespace platform
