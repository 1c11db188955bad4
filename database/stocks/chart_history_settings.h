// The chart history settings: how many earlier trading days each kind of
// chart shows, section [KGraph] of "general.cfg", keys KType0 .. KType6 (one
// per chart period code, chart_bar.h). Read once when the database
// instance is made; later changes to the file count from the next start.
// The stock loader turns them into the history it makes available locally.
#pragma once

#include <array>
#include <atomic>
#include <string>

struct chart_history_settings {
  std::array<std::atomic<int>, 7> ktype{};  // KType0 first
};

// Reads the seven keys from "general.cfg" in the program directory into
// the_module().chart_history: each value taken as a decimal integer from its
// leading digits (an optional sign first), so a missing file, section or
// key and non-numeric text give 0; values beyond 32 bits are cut to the
// nearest 32-bit value.
void read_chart_history_settings();

// The number a setting's text stands for, as read_chart_history_settings
// converts it.
int chart_setting_value(const std::string& text);

// What the stock loader prepares, from the settings.
struct history_counts {
  int tick_days;         // KType0 (zero or less: none)
  int five_minute_days;  // the largest of 0 and KType1 .. KType4
  int daily_days;        // the larger of KType5 and KType6; also bounds the walk
};
history_counts current_history_counts();
