// The desk page's picks of one user: the chart's period, its indicator
// with its parameters, and the unit volumes show in. They are kept beside
// the user's account in the data directory ("deskpicks_<user>.db", see
// database/account/account_files.h), because the page's own storage is
// the browser's per address and a run on another port starts empty.
//
// The file is a few "key=value" lines of ASCII. A missing or unreadable
// file, an unknown key or a value out of its set reads as the default.
#pragma once

#include <string>

struct desk_picks {
  std::string period = "1";         // "line" (the time-share view) or "0" ... "6" (chart_bar.h)
  std::string indicator;            // an indicator's name, "" none
  std::string params;               // its parameters: up to 6 numbers joined by ',', "" the usual
  std::string volume_unit = "lot";  // "lot" (手, 100 shares) or "share" (股)
};

// "<data dir>/deskpicks_<user>.db"; "" for a name that is no user's.
std::string desk_picks_path(const std::string& user);

// The user's picks; the defaults when none are kept.
desk_picks read_desk_picks(const std::string& user);

// Why `p` cannot be kept ("" when it can): a value outside its set.
std::string desk_picks_refusal(const desk_picks& p);

// Keeps the picks (mode 0600, replacing the file whole). 0 when written,
// else the system's error (EINVAL for a name that is no user's).
int write_desk_picks(const std::string& user, const desk_picks& p);
