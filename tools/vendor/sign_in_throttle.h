// Slows down password guessing: failed sign-ins are counted per user name
// and client address, and every sign-in answer for a pair with failures is
// held back (by the server's front, holding no thread) for a delay that
// doubles with each failure, from 125 ms up to 2 s. A successful sign-in
// ends the count. The count is kept whether or not the name exists, so the
// delays tell nothing about which names do.
//
// At most max_throttled_pairs pairs are remembered; when more fail, the
// pair whose last failure is oldest is forgotten.
//
// Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

inline constexpr std::uint64_t first_sign_in_delay_ms = 125;
inline constexpr std::uint64_t longest_sign_in_delay_ms = 2000;
inline constexpr std::size_t max_throttled_pairs = 4096;

// The delay after `failures` consecutive failures: 0, 125, 250, 500, 1000,
// 2000, 2000, ...
std::uint64_t sign_in_delay_ms(unsigned failures);

class sign_in_throttle {
 public:
  // Records one sign-in of `name` from `address` and answers how long its
  // answer is held back: after a failure the delay of the count including
  // it; after a success the delay of the count before it (then the count
  // ends), so that parallel guesses all wait alike.
  std::uint64_t record(const std::string& name, const std::string& address, bool succeeded);

  // Consecutive failures of the pair now.
  unsigned failures(const std::string& name, const std::string& address) const;

 private:
  struct entry {
    unsigned failures = 0;
    std::uint64_t order = 0;  // when it last failed, as a running number
  };
  mutable std::mutex lock_;  // guards everything below
  std::map<std::pair<std::string, std::string>, entry> entries_;
  std::uint64_t next_order_ = 0;
};
