// The HTTP fetcher's handling of what a server answers, on arbitrary bytes:
// a loopback server sends the input (after its first byte) as the whole
// answer to every request, then closes. The first byte picks the call
// (ranged or to a file) and the size cap. Whatever comes back:
//   - a failed call leaves the list, or the file, as it was;
//   - a successful one appended or stored no more than the cap;
//   - no temporary file is left beside the target.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/http_fetcher.h"

namespace {

// The loopback server of the whole run.
struct answering_server {
  int listen_fd = -1;
  int port = 0;
  std::mutex lock;  // guards answer
  std::string answer;

  answering_server() {
    listen_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listen_fd < 0 || bind(listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listen_fd, 16) != 0 || getsockname(listen_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      std::abort();
    port = ntohs(address.sin_port);
    std::thread([this] { serve(); }).detach();
  }

  void serve() {
    for (;;) {
      const int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      std::string reply;
      {
        std::lock_guard<std::mutex> hold(lock);
        reply = answer;
      }
      send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
      shutdown(fd, SHUT_WR);
      while (recv(fd, buffer, sizeof buffer, 0) > 0) {
      }
      close(fd);
    }
  }
};

struct environment {
  std::string program_dir;
  std::string out_dir;
  answering_server server;

  environment() {
    const std::string base = std::filesystem::temp_directory_path() / ("fuzz_http_" + std::to_string(getpid()));
    program_dir = base + "/program/";
    out_dir = base + "/out/";
    std::filesystem::create_directories(program_dir);
    std::filesystem::create_directories(out_dir);
    std::ofstream(program_dir + "general.cfg") << "[install]\nhttp_timeout=1\n";
    setenv("TARSEL_PROGRAM_DIR", program_dir.c_str(), 1);
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
      unsetenv(name);
    static std::string removed = base;
    std::atexit([] { std::filesystem::remove_all(removed); });
  }
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static environment env;
  if (size < 1) return 0;
  const std::uint8_t mode = data[0];
  {
    std::lock_guard<std::mutex> hold(env.server.lock);
    env.server.answer.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  }
  const std::uint64_t limit = (mode & 2) ? 16 : http_default_body_limit;
  const std::string url = "http://127.0.0.1:" + std::to_string(env.server.port) + "/f.bin";

  if (mode & 1) {
    const std::string target = env.out_dir + "t.bin";
    { std::ofstream(target, std::ios::binary) << "old"; }
    const bool ok = http_get_to_file(url, target, limit);
    const std::string after = read_file(target);
    if (!ok && after != "old") std::abort();
    if (ok && after.size() > limit) std::abort();
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(env.out_dir)) ++entries;
    if (entries != 1) std::abort();
  } else {
    std::vector<std::uint8_t> list = {'k', 'e', 'p', 't'};
    const std::int32_t start = (mode & 4) ? 0 : 10;
    const std::int32_t count = (mode & 8) ? 19 : 0;
    const bool ok = http_get_range(url, &list, start, count, limit);
    if (list.size() < 4 || list[0] != 'k' || list[3] != 't') std::abort();
    if (!ok && list.size() != 4) std::abort();
    if (ok && list.size() - 4 > limit) std::abort();
  }
  return 0;
}
