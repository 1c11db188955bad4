// A program directory that runs like an installed one against a loopback
// vendor web server and data server: the real programs and modules of the
// build (linked), general.cfg pointing at the server, and the server
// serving webcfg.txt (both data server groups = itself, the installed
// version as published version), a trading calendar and the listing dates.
#pragma once

#include <string>
#include <vector>

#include "database/day_date.h"
#include "database/date_limit_record.h"
#include "tests/http_server.h"
#include "tests/test_support/scratch_dir.h"

class program_world {
 public:
  // `calendar`: the trading days served as data/tl.db.
  explicit program_world(std::vector<day_date> calendar = default_calendar());

  const std::string& dir() const { return program_.path(); }
  test_support::scratch_dir& program() { return program_; }
  test_support::http_test_server& server() { return server_; }

  // Serves `content` packed at `path` (e.g. "/data/date_limit.db").
  void serve_packed(const std::string& path, const std::string& content);
  void serve_date_limits(const std::vector<date_limit_record>& records);
  // Rewrites general.cfg with these extra lines in [login] and [KGraph].
  void write_general_cfg(const std::string& login_lines = "server=0\n", const std::string& kgraph_lines = "");

  static std::vector<day_date> default_calendar();  // 2009-12-28 .. 2010-01-08, weekdays, no New Year's Day

 private:
  test_support::scratch_dir program_;
  test_support::http_test_server server_;
};

// Packs `content` as the data servers publish files.
std::string packed_bytes(const std::string& content);
