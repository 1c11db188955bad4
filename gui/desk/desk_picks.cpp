#include "gui/desk/desk_picks.h"

#include <cerrno>
#include <sstream>

#include "platform/durable_file.h"
#include "platform/program_path.h"
#include "platform/regular_file.h"
#include "support/user_name.h"

namespace {

// Four short lines: anything longer is not this file.
constexpr std::size_t max_picks_bytes = 4096;

bool valid_period(const std::string& v) { return v == "line" || (v.size() == 1 && v[0] >= '0' && v[0] <= '6'); }

bool valid_indicator(const std::string& v) {
  if (v.size() > 8) return false;
  for (char c : v)
    if (c < 'A' || c > 'Z') return false;
  return true;
}

// Up to six numbers (digits with at most one '.') joined by ','.
bool valid_params(const std::string& v) {
  if (v.empty()) return true;
  if (v.size() > 60) return false;
  int numbers = 1, digits = 0, dots = 0;
  for (char c : v) {
    if (c == ',') {
      if (digits == 0) return false;
      ++numbers, digits = 0, dots = 0;
    } else if (c == '.') {
      if (++dots > 1) return false;
    } else if (c >= '0' && c <= '9') {
      ++digits;
    } else {
      return false;
    }
  }
  return digits > 0 && numbers <= 6;
}

bool valid_unit(const std::string& v) { return v == "lot" || v == "share"; }

}  // namespace

std::string desk_picks_path(const std::string& user) {
  if (!is_valid_user_name(user)) return std::string();
  return platform::program_dir() + "data/deskpicks_" + user + ".db";
}

desk_picks read_desk_picks(const std::string& user) {
  desk_picks p;
  const std::string path = desk_picks_path(user);
  std::string text;
  if (path.empty() || platform::read_regular_file(path, max_picks_bytes, &text) != platform::regular_read::done) return p;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "period" && valid_period(value)) p.period = value;
    if (key == "indicator" && valid_indicator(value)) p.indicator = value;
    if (key == "params" && valid_params(value)) p.params = value;
    if (key == "volume_unit" && valid_unit(value)) p.volume_unit = value;
  }
  return p;
}

std::string desk_picks_refusal(const desk_picks& p) {
  if (!valid_period(p.period)) return "周期无效";
  if (!valid_indicator(p.indicator)) return "指标名称无效";
  if (!valid_params(p.params)) return "参数无效";
  if (!valid_unit(p.volume_unit)) return "成交量单位无效";
  return std::string();
}

int write_desk_picks(const std::string& user, const desk_picks& p) {
  const std::string path = desk_picks_path(user);
  if (path.empty() || !desk_picks_refusal(p).empty()) return EINVAL;
  const std::string text = "period=" + p.period + "\nindicator=" + p.indicator + "\nparams=" + p.params +
                           "\nvolume_unit=" + p.volume_unit + "\n";
  return platform::replace_file_checked(path, text.data(), text.size(), 0600);
}
