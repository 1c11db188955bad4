// The product running for the length of a test with its standard input and
// output on pipes (live_product), and the browser desk reached as a page
// reaches it (desk_page): for the tests of the browser desk.
#pragma once

#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "gui/tests/product_world.h"

extern char** environ;

namespace desk_test {

using json = nlohmann::json;

// center -go with standard input and output on pipes.
class live_product {
 public:
  explicit live_product(product_world& world) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addchdir_np(&actions, world.program().c_str());
    const std::string program = world.program() + "center";
    const std::string dir = "TARSEL_PROGRAM_DIR=" + world.program();
    std::vector<std::string> env_text = {dir};
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "TARSEL_", 7) != 0 && std::strncmp(*e, "DISPLAY=", 8) != 0) env_text.push_back(*e);
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("-go"), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, env.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  ~live_product() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
  }
  void send(const std::string& line) {
    const std::string text = line + "\n";
    if (write(input_, text.data(), text.size()) < 0) ADD_FAILURE() << "cannot write to the product";
  }
  // The first line of output holding `part`, waiting at most `ms`.
  std::string wait_for(const std::string& part, int ms = 20000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const std::size_t at = seen_.find(part);
      if (at != std::string::npos) {
        const std::size_t start = seen_.rfind('\n', at) == std::string::npos ? 0 : seen_.rfind('\n', at) + 1;
        const std::size_t end = seen_.find('\n', at);
        if (end != std::string::npos) return seen_.substr(start, end - start);
      }
      const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
      if (left <= 0) return std::string();
      pollfd p{output_, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(output_, buffer, sizeof buffer);
      if (n <= 0) return std::string();
      seen_.append(buffer, std::size_t(n));
    }
  }
  // Closes the input and answers the exit code.
  int finish(int ms = 20000) {
    close(input_);
    input_ = -1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (std::chrono::steady_clock::now() > until) return -2;
      wait_for("\x01", 50);  // keeps reading the output
    }
  }
  const std::string& output() const { return seen_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1, output_ = -1;
  std::string seen_;
};

class desk_page {
 public:
  explicit desk_page(const std::string& address) {
    const std::size_t colon = address.find(':', 7);
    port = std::stoi(address.substr(colon + 1));
    token = address.substr(address.find("#token=") + 7);
  }
  // The header every call of the page carries.
  httplib::Headers headers() const { return {{"X-Tarsel-Token", token}}; }
  json post(const std::string& command, const json& body = json::object()) {
    return post_text(command, body.dump());
  }
  json post_text(const std::string& command, const std::string& body) {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(30, 0);
    auto r = c.Post(("/api/" + command).c_str(), headers(), body, "application/json");
    if (!r || r->status != 200) return json{{"ok", false}, {"status", r ? r->status : -1}};
    return json::parse(r->body);
  }
  int port = 0;
  std::string token;
};


}  // namespace desk_test
