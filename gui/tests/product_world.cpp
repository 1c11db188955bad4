#include "gui/tests/product_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "module_api/module_api.h"

namespace {

std::string build_dir() { return test_support::build_program_dir(); }

}  // namespace

product_world::product_world() {
  test_support::process_options generate;
  generate.args = {"--out", dir_ / "market", "--size", "tiny", "--quiet"};
  auto generated = test_support::run_process(build_dir() + "tarsel_market", generate);
  EXPECT_EQ(generated.exit_code, 0) << generated.err;

  test_support::process_options add_user;
  add_user.args = {"users", "add", user, "--md5", "--users", dir_ / "users.txt"};
  add_user.input = std::string(password_md5) + "\n";
  EXPECT_EQ(test_support::run_process(build_dir() + "tarsel_vendor", add_user).exit_code, 0);

  std::filesystem::create_directories(program());
  for (const char* file : {"center", "libtarsel_platform.so", "appver.txt"})
    std::filesystem::create_symlink(build_dir() + file, program() + file);
  for (unsigned i = 1; i < MODULE_COUNT; ++i)
    std::filesystem::create_symlink(build_dir() + module_file_names[i], program() + module_file_names[i]);
}

product_world::~product_world() {
  if (server_) server_->stop();
}

void product_world::stop_server() {
  if (server_) server_->stop();
  server_.reset();
}

bool product_world::start_server(const std::vector<std::string>& data_servers) {
  std::string config = "[server]\nlisten=127.0.0.1\nport=0\nroot=" + market() + "\nusers=" + (dir_ / "users.txt") +
                       "\nreport_log=" + (dir_ / "reports.jsonl") + "\nrequest_log=" + (dir_ / "requests.log") +
                       "\n[wt_host]\nnum=" + std::to_string(data_servers.size()) + "\n";
  for (std::size_t i = 0; i < data_servers.size(); ++i)
    config += "wt_host_" + std::to_string(i + 1) + "=" + data_servers[i] + "\n";
  config += "[dx_host]\nnum=1\ndx_host_1=self\n";
  stop_server();
  dir_.write("vendor.cfg", config);
  server_ = std::make_unique<tools_test::running_program>(build_dir() + "tarsel_vendor",
                                                          std::vector<std::string>{"serve", "--config", dir_ / "vendor.cfg"});
  const std::string line = server_->wait_for_line("listening on ");
  if (line.empty()) return false;
  url_ = line.substr(13, line.find(' ', 13) - 13);
  dir_.write("program/general.cfg", "[login]\nserver=0\n[install]\nweb_server=" + url_ + "\nweb_site=" + url_ +
                                        "\ndata_host=127.0.0.1\nguest_user=b\nguest_password=tovqan\nhttp_timeout=10\n");
  return true;
}

test_support::process_result product_world::run(const std::string& script, int timeout_ms) {
  test_support::process_options options;
  options.args = {"-go"};
  options.working_dir = program();
  options.env = {{"TARSEL_PROGRAM_DIR", program()}, {"TARSEL_DEBUG", std::nullopt}};
  options.input = script;
  options.timeout_ms = timeout_ms;
  return test_support::run_process(program() + "center", options);
}

std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  return found;
}

std::vector<std::string> lines_with(const std::string& text, const std::string& part) {
  std::vector<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(part) != std::string::npos) found.push_back(line);
  return found;
}

double number_after(const std::string& line, const std::string& label) {
  const std::size_t at = line.find(label);
  if (at == std::string::npos) return std::nan("");
  const char* start = line.c_str() + at + label.size();
  char* end = nullptr;
  const double v = std::strtod(start, &end);
  return end == start ? std::nan("") : v;
}
