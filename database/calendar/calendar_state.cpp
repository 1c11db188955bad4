/*
 * Converts between calendar indexes and dates by looking in the shared day list, which the loader
 * here fills from a file. Both lookups answer unmatched input with a fixed value instead of an
 * error, so callers that must tell a real match from a fallback have to check for themselves.
 */
#include "database/calendar/calendar_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "database/market_data/market_data_access.h"  // database_caption
#include "platform/message_box.h"
#include "database/module_state.h"

date_stamp date_of_index(int index) {
  const calendar_state& c = the_module().calendar;
  if (index < 0 || index >= c.count()) return date_stamp{};
  return c.days[static_cast<std::size_t>(index)].to_stamp();
}

int index_of_date(date_stamp date) {
  const calendar_state& c = the_module().calendar;
  const int count = c.count();
  // Gives -1 and must come before days[0] is read.
  if (count <= 0) return count - 1;
  const day_date wanted = day_date::from_stamp(date);
  if (wanted < c.days[0]) return 0;
  // Only an exact match counts: with 5 days, a date between the second and third gives 4, not a
  // neighbour.
  for (int i = 0; i < count; ++i)
    if (c.days[static_cast<std::size_t>(i)] == wanted) return i;
  return count - 1;
}

bool load_unpacked_calendar(const std::string& path) {
  std::vector<day_date>& days = the_module().calendar.days;
  days.clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    if (fd >= 0) close(fd);
    platform::show_message(database_caption, "read dapan error", platform::MB_OK);
    return false;
  }
  const std::size_t wanted = static_cast<std::size_t>(st.st_size) / sizeof(day_date);
  std::vector<day_date> entries(wanted);
  std::size_t got = 0, bytes = wanted * sizeof(day_date);
  auto* out = reinterpret_cast<unsigned char*>(entries.data());
  while (got < bytes) {
    ssize_t n = read(fd, out + got, bytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  entries.resize(got / sizeof(day_date));
  days.swap(entries);
  // The days read so far are already in place here: 10 of 16 bytes leave 2 entries.
  if (got < bytes) {
    platform::show_message(database_caption, "read dapan error", platform::MB_OK);
    return false;
  }
  return true;
}
