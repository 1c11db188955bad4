// The product as a person runs it, for end-to-end tests: a sample market
// made by tarsel_market, the reference vendor server tarsel_vendor serving
// it on loopback with one user, and a program directory of the real build
// (center, the six modules) whose general.cfg names that server. `run`
// starts "center -go" there with a script on standard input and answers
// what it printed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "database/account_settings.h"
#include "tests/test_support/scratch_dir.h"
#include "tests/test_support/subprocess.h"
#include "tools/tests/running_program.h"

class product_world {
 public:
  static constexpr const char* user = "trader";
  static constexpr const char* password = "e2e-pass";
  static constexpr const char* password_md5 = "5a6679c3a698f75f4c52572b8e5d4e8f";  // MD5 hex of "e2e-pass"

  // Generates the tiny market (3 stocks, 10 days from 2010-01-04) and the
  // users file; the server is not started yet, so a test may change the
  // market first.
  product_world();
  ~product_world();

  // Starts the server. `data_servers` are the [wt_host] entries of its
  // webcfg.txt ("self" is the server itself); false when it did not start.
  bool start_server(const std::vector<std::string>& data_servers = {"self"});
  // Stops it (a test may then start it again, on another port).
  void stop_server();

  // Runs the product with `script` as its input, at most `timeout_ms`.
  test_support::process_result run(const std::string& script, int timeout_ms = 90000);

  // Puts `settings` in place as the stored settings of the user's account
  // (the other account files are made by the product as it needs them).
  void write_account(const account_settings& settings);

  // Adds a user to the server's users file (the server reads it at every
  // sign-in); false when tarsel_vendor refused the name.
  bool add_user(const std::string& name, const std::string& password_md5);

  const std::string& server_url() const { return url_; }
  test_support::scratch_dir& dir() { return dir_; }
  // The served tree and the program directory, both ending with '/'.
  std::string market() const { return dir_.path() + "market/"; }
  std::string program() const { return dir_.path() + "program/"; }
  // The request log of the server so far.
  std::string requests() { return dir_.read("requests.log"); }

 private:
  test_support::scratch_dir dir_;
  std::unique_ptr<tools_test::running_program> server_;
  std::string url_;
};

// The product running in the background with its standard input open, so
// that a test can act between its commands: lines are sent one batch at a
// time and the output is read as it comes.
class running_product {
 public:
  explicit running_product(product_world& world);
  ~running_product();  // kills the product if it still runs
  running_product(const running_product&) = delete;
  running_product& operator=(const running_product&) = delete;

  bool started() const { return pid_ > 0; }
  // Sends `lines` (each ending in '\n') to its standard input.
  void send(const std::string& lines);
  // Waits until the output holds `part` (UTF-8) `times` times; false when
  // the product ended first or `timeout_ms` passed.
  bool wait_for(const std::string& part, int timeout_ms = 60000, std::size_t times = 1);
  // Sends a signal to the product (nothing once it has ended).
  void signal(int signal_number);
  // Closes its standard input (the console ends there) and waits for the
  // end; the exit code, -1 when it did not exit by itself in time.
  int finish(int timeout_ms = 60000);
  // What it printed so far.
  std::string output();

 private:
  // True when it has ended (its status kept).
  bool reaped(bool wait);

  std::string out_path_;
  int pid_ = -1;
  int in_fd_ = -1;
  bool ended_ = false;
  int status_ = 0;
};

// Starts "center -go" in the world's program directory (the world's
// TARSEL_PROGRAM_DIR, no TARSEL_DEBUG) with these descriptors as its
// standard input, output and error. Its process id, -1 when it could not be
// started; the caller waits for it and closes its own descriptors.
int spawn_product(product_world& world, int in_fd, int out_fd, int err_fd);

// Whether nobody holds the flock of `path` (it is taken and let go at once).
bool lock_is_free(const std::string& path);

// The lines of `text` that contain `part` (UTF-8).
std::vector<std::string> lines_with(const std::string& text, const std::string& part);
// The lines of `text` that start with `prefix`.
std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix);
// The number after `label` in `line` ("最新 10.05" -> 10.05); NaN without one.
double number_after(const std::string& line, const std::string& label);
