// What the sign-in tests share: recording fakes of the herald and database
// modules, a recorder of debug trace lines and message boxes, list-file
// fixtures and one environment per test (a scratch directory that is both
// the current directory and the program directory, with its own
// "general.cfg").
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "database/database_interface.h"
#include "tests/fakes/neutral_database.h"
#include "herald/herald_interface.h"
#include "tests/fakes/fake_host.h"
#include "tests/test_support/scratch_dir.h"

namespace signin_test {

class fake_calendar final : public neutral_calendar {
 public:
  // What current_data_host answers; empty answers null.
  std::string data_host;

  const char* current_data_host() override { return data_host.empty() ? nullptr : data_host.c_str(); }
};

// Only slot 10 (the calendar) and on_message do anything.
class fake_database final : public neutral_database {
 public:
  fake_calendar calendar;
  // Called from on_message (on the broadcasting thread).
  std::function<void(int code)> on_code;

  int on_message(int code, int) override {
    if (on_code) on_code(code);
    return 0;
  }
  trading_calendar* get_calendar() override { return &calendar; }
};

// Records the sign-out reports.
class fake_herald final : public herald_interface {
 public:
  void report_install() override {}
  void report_uninstall() override {}
  void report_login(const char*) override {}
  void report_user_action(const char*, int, const char*) override {}
  bool run_version_check(const char*) override { return true; }
  void* start_aux_thread() override { return nullptr; }
  void report_logout(const char* user_name) override {
    std::lock_guard<std::mutex> guard(lock_);
    logouts_.emplace_back(user_name ? user_name : "<null>");
  }
  std::vector<std::string> logouts() const {
    std::lock_guard<std::mutex> guard(lock_);
    return logouts_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::string> logouts_;
};

// Collects every debug trace line and message box while it exists.
class output_recorder {
 public:
  output_recorder();
  ~output_recorder();
  output_recorder(const output_recorder&) = delete;
  output_recorder& operator=(const output_recorder&) = delete;

  std::vector<std::string> traces() const;
  std::size_t trace_count(const std::string& line) const;
  // Whether any trace line contains `text`.
  bool traced_anywhere(const std::string& text) const;
  // "caption|text|style" per message box, GBK bytes as shown.
  std::vector<std::string> messages() const;

 private:
  static void on_trace(void* self, const char* line);
  static int on_message(void* self, const char* caption, const char* text, unsigned style);
  mutable std::mutex lock_;
  std::vector<std::string> traces_;
  std::vector<std::string> messages_;
};

// One test's world. The scratch directory is the current directory (for
// "debug.txt" and "data/") and the program directory (for "general.cfg" and
// "data_local.txt") until the environment is destroyed. The host holds the
// fake herald (1) and the fake database (3); the test puts the instance
// under test at 2 when it wants its own on_message reached.
class signin_env {
 public:
  signin_env();
  ~signin_env();
  signin_env(const signin_env&) = delete;
  signin_env& operator=(const signin_env&) = delete;

  // Writes "general.cfg" with [install] web_server = `web_server` and the
  // other installation settings of a shipped file.
  void write_config(const std::string& web_server, const std::string& data_host = "10.1.2.3",
                    const std::string& guest_user = "b", const std::string& guest_password = "tovqan");

  test_support::scratch_dir dir;
  fake_host host;
  fake_herald herald;
  fake_database database;
  output_recorder output;

  // The codes broadcast so far (in order).
  std::vector<int> broadcast_codes() const;
  std::size_t broadcast_count(int code) const;
  // Waits (up to a few seconds) until `code` has been broadcast `count`
  // times; answers whether it was.
  bool wait_for_broadcasts(int code, std::size_t count) const;

 private:
  std::string saved_cwd_;
  std::string saved_program_dir_;
  bool had_program_dir_ = false;
};

// One list record's worth of fields.
struct list_row {
  std::string code;  // at most 10 bytes
  std::string name;  // at most 28 bytes
  std::uint16_t extra = 0;
};

// The unpacked content of a list: 40 bytes per row.
std::string list_content(const std::vector<list_row>& rows);
// The same, packed into the container the data server serves.
std::string packed_list(const std::vector<list_row>& rows, std::uint64_t packed_time = 1000);
std::string pack(const std::string& content, std::uint64_t packed_time = 1000);

// The query parameters of a request target, percent-decoded ("+" is kept).
std::map<std::string, std::string> query_of(const std::string& target);

// The code text of a pool entry (up to its NUL or its 10 bytes).
template <class entry>
std::string code_of(const entry& e) {
  std::size_t n = 0;
  while (n < sizeof e.code && e.code[n]) ++n;
  return std::string(e.code, n);
}

}  // namespace signin_test
