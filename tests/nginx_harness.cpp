#include "tests/nginx_harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace test_support {

namespace {

using clock_type = std::chrono::steady_clock;

constexpr auto kStartLimit = std::chrono::seconds(10);
constexpr auto kStopLimit = std::chrono::seconds(5);
constexpr auto kLogLimit = std::chrono::seconds(5);
constexpr int kStartAttempts = 5;  // a free port can be taken before nginx binds it
// The readiness probe's target; left out of requests().
constexpr const char* kProbeTarget = "/__nginx_harness_probe__";

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A port nobody listens on right now (the system's choice for port 0).
int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

// True when an HTTP answer comes back from 127.0.0.1:port.
bool answers_http(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  timeval limit{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  bool ok = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string probe = std::string("HEAD ") + kProbeTarget + " HTTP/1.0\r\n\r\n";
    if (send(fd, probe.data(), probe.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(probe.size())) {
      char head[5] = {};
      ok = recv(fd, head, sizeof head, MSG_WAITALL) == 5 && std::memcmp(head, "HTTP/", 5) == 0;
    }
  }
  close(fd);
  return ok;
}

std::string find_nginx() {
  for (const char* candidate : {"/usr/sbin/nginx", "/usr/bin/nginx", "/usr/local/sbin/nginx"})
    if (access(candidate, X_OK) == 0) return candidate;
  return {};
}

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (;;) {
    std::size_t tab = line.find('\t', from);
    fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
    if (tab == std::string::npos) return fields;
    from = tab + 1;
  }
}

}  // namespace

nginx_harness::nginx_harness(std::string root_dir) : root_(std::move(root_dir)) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarsel-nginx-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    error_ = "cannot make a private directory";
    return;
  }
  private_dir_ = pattern + "/";
  if (root_.find('"') != std::string::npos) {
    error_ = "the served directory's path holds a '\"'";
    return;
  }
  for (int attempt = 0; attempt < kStartAttempts && pid_ < 0; ++attempt)
    if (!start_once() && error_.find("Address already in use") == std::string::npos) break;
}

nginx_harness::~nginx_harness() {
  stop();
  if (!private_dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(private_dir_, ignored);
  }
}

bool nginx_harness::start_once() {
  const std::string nginx = find_nginx();
  if (nginx.empty()) {
    error_ = "nginx is not installed";
    return false;
  }
  port_ = free_port();
  if (port_ <= 0) {
    error_ = "no free port";
    return false;
  }
  const std::string& d = private_dir_;
  std::filesystem::remove(d + "access.log");
  std::filesystem::remove(d + "error.log");
  {
    std::ofstream conf(d + "nginx.conf", std::ios::trunc);
    conf << "daemon off;\n"
            "master_process off;\n"
            "worker_processes 1;\n"
            "pid \"" << d << "nginx.pid\";\n"
            "error_log \"" << d << "error.log\" warn;\n"
            "events { worker_connections 256; }\n"
            "http {\n"
            "  log_format harness \"$request_method\\t$request_uri\\t$uri\\t$http_range\\t"
            "$http_cache_control\\t$http_pragma\";\n"
            "  access_log \"" << d << "access.log\" harness;\n"
            "  default_type application/octet-stream;\n"
            "  client_body_temp_path \"" << d << "client_body\";\n"
            "  proxy_temp_path \"" << d << "proxy\";\n"
            "  fastcgi_temp_path \"" << d << "fastcgi\";\n"
            "  uwsgi_temp_path \"" << d << "uwsgi\";\n"
            "  scgi_temp_path \"" << d << "scgi\";\n"
            "  server {\n"
            "    listen 127.0.0.1:" << port_ << ";\n"
            "    root \"" << root_ << "\";\n"
            "    location / { }\n"
            "  }\n"
            "}\n";
    if (!conf) {
      error_ = "cannot write nginx.conf";
      return false;
    }
  }

  // nginx's own standard streams go to a file, so test output stays clean.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string console = d + "console.log";
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<std::string> arg_strings{nginx, "-p", d, "-c", d + "nginx.conf", "-e", d + "error.log"};
  std::vector<char*> argv;
  for (auto& s : arg_strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, nginx.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    error_ = std::string("cannot start nginx: ") + std::strerror(rc);
    return false;
  }

  const auto deadline = clock_type::now() + kStartLimit;
  while (clock_type::now() < deadline) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      error_ = "nginx ended at start: " + read_text(d + "error.log") + read_text(console);
      return false;
    }
    if (answers_http(port_)) {
      pid_ = pid;
      error_.clear();
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  error_ = "nginx did not answer: " + read_text(d + "error.log") + read_text(console);
  return false;
}

void nginx_harness::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  const auto deadline = clock_type::now() + kStopLimit;
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (clock_type::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
}

std::string nginx_harness::base_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
std::string nginx_harness::url(const std::string& relative) const { return base_url() + relative; }

std::vector<http_request_record> nginx_harness::requests() const {
  std::vector<http_request_record> result;
  if (private_dir_.empty()) return result;
  std::istringstream log(read_text(private_dir_ + "access.log"));
  std::string line;
  while (std::getline(log, line)) {
    const std::vector<std::string> f = split_tabs(line);
    if (f.size() != 6 || f[1] == kProbeTarget) continue;
    http_request_record r;
    r.method = f[0];
    r.target = f[1];
    r.path = f[2];
    // nginx writes "-" for a header the client did not send.
    const char* names[] = {"Range", "Cache-Control", "Pragma"};
    for (int i = 0; i < 3; ++i)
      if (f[3 + i] != "-") r.headers.emplace_back(names[i], f[3 + i]);
    result.push_back(std::move(r));
  }
  return result;
}

std::vector<http_request_record> nginx_harness::wait_for_requests(std::size_t n) const {
  const auto deadline = clock_type::now() + kLogLimit;
  std::vector<http_request_record> logged = requests();
  while (logged.size() < n && clock_type::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    logged = requests();
  }
  return logged;
}

}  // namespace test_support
