#include "database/calendar/calendar_state.h"

#include "database/calendar/run_state.h"

calendar_state& the_calendar() {
  static calendar_state state;
  return state;
}

run_state& the_run_state() {
  static run_state state;
  return state;
}

date_stamp date_of_index(int index) {
  const calendar_state& c = the_calendar();
  if (index < 0 || index >= c.count()) return date_stamp{};
  return c.days[static_cast<std::size_t>(index)].to_stamp();
}

int index_of_date(date_stamp date) {
  const calendar_state& c = the_calendar();
  const int count = c.count();
  if (count <= 0) return count - 1;
  const day_date wanted = day_date::from_stamp(date);
  if (wanted < c.days[0]) return 0;
  for (int i = 0; i < count; ++i)
    if (c.days[static_cast<std::size_t>(i)] == wanted) return i;
  return count - 1;
}
