/*
 * Builds a runnable program directory and the server it talks to. The constructor links the
 * build's files, writes general.cfg with the server's address, then publishes the web
 * configuration, calendar and date limits. Binary data goes through serve_packed, which packs it
 * before the server gets it. Tests can later replace the date limits or the configuration through
 * the same methods the constructor uses.
 */
#include "tests/fakes/program_world.h"

#include <filesystem>

#include "module_api/module_api.h"
#include "support/packed_file.h"

std::string packed_bytes(const std::string& content) {
  std::vector<std::uint8_t> out;
  pack_content(reinterpret_cast<const std::uint8_t*>(content.data()), content.size(), windows_file_time_now(), &out);
  return std::string(out.begin(), out.end());
}

std::vector<day_date> program_world::default_calendar() {
  return {day_date::make(2009, 12, 28), day_date::make(2009, 12, 29), day_date::make(2009, 12, 30),
          day_date::make(2009, 12, 31), day_date::make(2010, 1, 4),   day_date::make(2010, 1, 5),
          day_date::make(2010, 1, 6),   day_date::make(2010, 1, 7),   day_date::make(2010, 1, 8)};
}

program_world::program_world(std::vector<day_date> calendar) {
  const std::string build = test_support::build_program_dir();
  for (const char* file : {"center", "launch", "libtarsel_platform.so", "appver.txt"})
    std::filesystem::create_symlink(build + file, program_ / file);
  // Starts at 1 because index 0 is no module slot.
  for (unsigned i = 1; i < MODULE_COUNT; ++i)
    std::filesystem::create_symlink(build + module_file_names[i], program_ / module_file_names[i]);
  std::filesystem::create_directories(program_ / "data");
  write_general_cfg();

  const std::string self = server_.base_url();
  // Read through the link made above, so the published version matches the installed one.
  const std::string installed = program_.read("appver.txt");
  server_.put("/webcfg.txt", installed + "\n[wt_host]\nnum=1\nwt_host_1=" + self + "\n[dx_host]\nnum=1\ndx_host_1=" +
                                 self + "\n");
  std::string days;
  // The records go out as raw memory, back to back, so the layout of day_date is the file's
  // format.
  for (const day_date& d : calendar) days.append(reinterpret_cast<const char*>(&d), sizeof d);
  serve_packed("/data/tl.db", days);
  // An empty list still publishes the file, so a request for it finds one without records.
  serve_date_limits({});
}

void program_world::serve_packed(const std::string& path, const std::string& content) {
  server_.put(path, packed_bytes(content));
}

void program_world::serve_date_limits(const std::vector<date_limit_record>& records) {
  serve_packed("/data/date_limit.db",
               std::string(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(date_limit_record)));
}

void program_world::write_general_cfg(const std::string& login_lines, const std::string& kgraph_lines) {
  // Extra lines must end with their own newline, or the next section header would join the last of
  // them.
  program_.write("general.cfg", "[login]\n" + login_lines + "[KGraph]\n" + kgraph_lines + "[install]\nweb_server=" +
                                    server_.base_url() + "\nweb_site=" + server_.base_url() +
                                    "\ndata_host=127.0.0.1\nguest_user=b\nguest_password=tovqan\nhttp_timeout=5\n");
}
