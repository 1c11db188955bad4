// The trading calendar: module-wide state shared by every trading calendar
// object and by the run-mode and day operations.
//
// `days` is filled once at start-up (load_server_list reads the calendar
// file with load_unpacked_calendar) before any other
// thread can read it and is read-only afterwards, so it is read without a
// lock. `index` (calendar_index) and the price-adjustment switch are atomics.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "database/date_stamp.h"
#include "database/day_date.h"
#include "module_api/module_api.h"

class database_interface;

struct calendar_state {
  std::vector<day_date> days;          // ascending; index 0 is the oldest trading day
  std::atomic<int> index{0};           // calendar_index: the current replay day
  std::atomic<int> price_adjustment{0};
  std::atomic<bool> loaded{false};     // the first construction ran
  host_interface* host = nullptr;      // kept at the first construction
  database_interface* database = nullptr;

  int count() const { return static_cast<int>(days.size()); }
};

// The calendar day at `index` as a stamp with zero time; all zero outside
// 0 .. count - 1.
date_stamp date_of_index(int index);

// The calendar index of a date's day: its entry when it is a trading day;
// 0 for a date before the first day; count - 1 otherwise (also for a date
// between two trading days); -1 for an empty calendar.
int index_of_date(date_stamp date);

// Reads the whole 4-byte entries of the unpacked calendar file into the
// calendar. False (after the "read dapan error" message) when the file
// cannot be opened or read whole; the calendar then keeps what was read.
bool load_unpacked_calendar(const std::string& path);
