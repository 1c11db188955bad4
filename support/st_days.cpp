#include "support/st_days.h"

#include <algorithm>
#include <cstring>

std::vector<st_day_run> st_runs_of(const std::vector<std::uint8_t>& content) {
  if (content.size() % sizeof(st_day_run) != 0) return {};
  std::vector<st_day_run> runs(content.size() / sizeof(st_day_run));
  if (!runs.empty()) std::memcpy(runs.data(), content.data(), content.size());
  return runs;
}

std::optional<bool> st_on_day(const std::vector<st_day_run>& runs, std::int32_t code, std::uint32_t day) {
  for (const st_day_run& r : runs)
    if (r.code == code && r.first <= day && day <= r.last) return r.st != 0;
  return std::nullopt;
}

std::vector<st_day_run> merge_st_runs(const std::vector<st_day_run>& existing,
                                      const std::map<std::int32_t, std::map<std::uint32_t, bool>>& imported) {
  std::vector<st_day_run> out;
  for (const st_day_run& r : existing) {
    auto it = imported.find(r.code);
    if (it == imported.end() || it->second.empty()) {
      out.push_back(r);
      continue;
    }
    const std::uint32_t from = it->second.begin()->first, to = it->second.rbegin()->first;
    if (r.first < from) out.push_back(st_day_run{r.code, r.first, std::min(r.last, from - 1), r.st});
    if (r.last > to) out.push_back(st_day_run{r.code, std::max(r.first, to + 1), r.last, r.st});
  }
  for (const auto& [code, days] : imported) {
    bool open = false;  // whether out.back() is this code's run still growing
    for (const auto& [day, st] : days) {
      if (open && out.back().st == (st ? 1 : 0)) {
        out.back().last = day;
      } else {
        out.push_back(st_day_run{code, day, day, st ? 1 : 0});
        open = true;
      }
    }
  }
  std::sort(out.begin(), out.end(), [](const st_day_run& a, const st_day_run& b) {
    return a.code != b.code ? a.code < b.code : a.first < b.first;
  });
  return out;
}
