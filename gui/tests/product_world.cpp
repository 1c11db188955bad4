#include "gui/tests/product_world.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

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
  add_user.args = {"users", "add", user, "--md5", "--database", dir_ / "vendor.db"};
  add_user.input = std::string(password_md5) + "\n";
  EXPECT_EQ(test_support::run_process(build_dir() + "tarsel_vendor", add_user).exit_code, 0);

  std::filesystem::create_directories(program());
  for (const char* file : {"center", "libtarsel_platform.so", "appver.txt"})
    std::filesystem::create_symlink(build_dir() + file, program() + file);
  for (unsigned i = 1; i < MODULE_COUNT; ++i)
    std::filesystem::create_symlink(build_dir() + module_file_names[i], program() + module_file_names[i]);
  // The browser desk's page, when it was built.
  if (std::filesystem::exists(build_dir() + "web"))
    std::filesystem::create_directory_symlink(build_dir() + "web", program() + "web");
}

product_world::~product_world() {
  if (server_) server_->stop();
}

void product_world::stop_server() {
  if (server_) server_->stop();
  server_.reset();
}

bool product_world::start_server(const std::vector<std::string>& data_servers) {
  std::string config = "[server]\nlisten=127.0.0.1\nport=0\nroot=" + market() +
                       "\nrequest_log=" + (dir_ / "requests.log") + "\n[database]\nfile=" + (dir_ / "vendor.db") +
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

void product_world::write_account(const account_settings& settings) {
  dir_.write("program/data/setting_trader.db", std::string(reinterpret_cast<const char*>(&settings), sizeof settings));
}

bool product_world::add_user(const std::string& name, const std::string& password_md5) {
  test_support::process_options add;
  add.args = {"users", "add", name, "--md5", "--database", dir_ / "vendor.db"};
  add.input = password_md5 + "\n";
  return test_support::run_process(build_dir() + "tarsel_vendor", add).exit_code == 0;
}

extern "C" char** environ;

int spawn_product(product_world& world, int in_fd, int out_fd, int err_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  posix_spawn_file_actions_addchdir_np(&actions, world.program().c_str());
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("TARSEL_PROGRAM_DIR=", 0) != 0 && entry.rfind("TARSEL_DEBUG=", 0) != 0) env.push_back(entry);
  }
  env.push_back("TARSEL_PROGRAM_DIR=" + world.program());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = world.program() + "center", go = "-go";
  char* argv[] = {program.data(), go.data(), nullptr};
  pid_t pid = 0;
  const bool spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  return spawned ? int(pid) : -1;
}

running_product::running_product(product_world& world) : out_path_(world.dir() / "background_output.txt") {
  int in_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0) return;
  const int out_fd = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int pid = spawn_product(world, in_pipe[0], out_fd, out_fd);
  if (pid > 0) pid_ = pid;
  close(in_pipe[0]);
  close(out_fd);
  in_fd_ = in_pipe[1];
  ::signal(SIGPIPE, SIG_IGN);
}

running_product::~running_product() {
  if (in_fd_ >= 0) close(in_fd_);
  if (pid_ > 0 && !ended_) {
    kill(pid_, SIGKILL);
    reaped(true);
  }
}

bool running_product::reaped(bool wait) {
  if (pid_ <= 0) return true;
  if (ended_) return true;
  if (waitpid(pid_, &status_, wait ? 0 : WNOHANG) == pid_) ended_ = true;
  return ended_;
}

void running_product::send(const std::string& lines) {
  if (in_fd_ < 0) return;
  ssize_t ignored = write(in_fd_, lines.data(), lines.size());
  (void)ignored;
}

std::string running_product::output() {
  std::ifstream in(out_path_, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool running_product::wait_for(const std::string& part, int timeout_ms, std::size_t times) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const std::string text = output();
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
    if (found >= times) return true;
    if (reaped(false)) return false;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void running_product::signal(int signal_number) {
  if (pid_ > 0 && !reaped(false)) kill(pid_, signal_number);
}

int running_product::finish(int timeout_ms) {
  if (in_fd_ >= 0) close(in_fd_);
  in_fd_ = -1;
  if (pid_ <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!reaped(false)) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      reaped(true);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

bool lock_is_free(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return true;  // no lock file: nobody has locked it
  const bool got = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);  // drops the lock just taken
  return got;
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
