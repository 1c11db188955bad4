// The watch list of one user, kept beside the user's account in the data
// directory ("watch_<user>.db", see database/account/account_files.h), so
// that the console's `watch` and every page share one list that outlives a
// reload and a restart. It is not part of the account: no account change
// writes it and no account check reads it.
//
// Layout: one record per stock, in the order watched, no header: the code's
// number (600000 for "600000") as a 4-byte little-endian integer. The file
// is replaced whole (mode 0600); it is opened as open_regular_file opens
// the person's files, so a link or anything but a plain file under its
// name is never read through.
//
// A damaged file (not a plain file, a size that is no whole number of
// records or beyond the largest list, a number that is no code, a code
// twice) reads as an empty list with the reason; the next change of the
// list replaces it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The longest list kept.
inline constexpr std::size_t max_watch_codes = 1000;

struct watch_file_content {
  std::vector<std::string> codes;  // six-digit codes, in the order watched
  std::string damage;              // GBK: why the file was read as empty; "" when sound or missing
};

// "<data dir>/watch_<user>.db"; "" for a name that is no user's.
std::string watch_file_path(const std::string& user);

// The user's list; empty (with `damage` set) when the file is damaged.
watch_file_content read_watch_file(const std::string& user);

// Replaces the user's list with `codes` (six-digit texts). 0 when written,
// else the system's error (EINVAL for a name that is no user's, a text that
// is no code or more than max_watch_codes codes).
int write_watch_file(const std::string& user, const std::vector<std::string>& codes);
