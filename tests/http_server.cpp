#include "tests/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#if defined(__SANITIZE_THREAD__)
// Debian's httplib is a compiled library without ThreadSanitizer
// instrumentation: its atomics (the fast path of its function-local statics,
// shared counters) are invisible, so the string copies it makes through
// intercepted memcpy/memcmp look like races between its threads. Accesses
// made inside it are therefore not checked; our handlers, which are
// instrumented, still are. (The one suppression hook of a test executable.)
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libcpp-httplib.so\n"; }
#endif

namespace test_support {

namespace {

// A stall never outlives this, so a forgotten release cannot hang a test run.
constexpr auto kLongestStall = std::chrono::seconds(60);

bool same_name(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

// What a normal answer carries before any fault is applied.
struct answer {
  int status = 200;
  std::string body;
  std::string content_range;  // empty unless 206/416
};

bool parse_number(const std::string& text, std::uint64_t* value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  return ec == std::errc() && ptr == end;
}

// Applies one "bytes=a-b" / "bytes=a-" / "bytes=-n" to `whole`. Anything
// else (several ranges, another unit, malformed) is ignored: 200 and the
// whole body, as HTTP allows.
answer ranged_answer(const std::string& range, std::string whole) {
  answer result;
  const std::string unit = "bytes=";
  const std::uint64_t length = whole.size();
  if (range.compare(0, unit.size(), unit) != 0 || range.find(',') != std::string::npos) {
    result.body = std::move(whole);
    return result;
  }
  const std::string spec = range.substr(unit.size());
  const std::size_t dash = spec.find('-');
  if (dash == std::string::npos) {
    result.body = std::move(whole);
    return result;
  }
  const std::string first_text = spec.substr(0, dash);
  const std::string last_text = spec.substr(dash + 1);
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  bool satisfiable = true;
  if (first_text.empty()) {  // suffix: the last n bytes
    std::uint64_t n = 0;
    if (!parse_number(last_text, &n)) {
      result.body = std::move(whole);
      return result;
    }
    if (n == 0 || length == 0) {
      satisfiable = false;
    } else {
      first = length - std::min(n, length);
      last = length - 1;
    }
  } else {
    if (!parse_number(first_text, &first)) {
      result.body = std::move(whole);
      return result;
    }
    if (last_text.empty()) {
      last = length == 0 ? 0 : length - 1;
    } else if (!parse_number(last_text, &last) || last < first) {
      result.body = std::move(whole);
      return result;
    }
    if (first >= length) {
      satisfiable = false;
    } else if (last >= length) {
      last = length - 1;
    }
  }
  if (!satisfiable) {
    result.status = 416;
    result.content_range = "bytes */" + std::to_string(length);
    return result;
  }
  result.status = 206;
  result.body = whole.substr(first, last - first + 1);
  result.content_range = "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(length);
  return result;
}

// The server's socket of the connection that carries `req`: the one whose
// own port is the server's and whose peer port is the client's. The
// server's threads own it; we only change its options or shut it down,
// never close it, so its descriptor number stays theirs.
int connection_socket(const httplib::Request& req) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    int fd = -1;
    const std::string name = entry.path().filename().string();
    auto [ptr, ec] = std::from_chars(name.data(), name.data() + name.size(), fd);
    if (ec != std::errc() || ptr != name.data() + name.size()) continue;
    sockaddr_in own{}, peer{};
    socklen_t own_size = sizeof own, peer_size = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&own), &own_size) != 0 || own.sin_family != AF_INET) continue;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0) continue;
    if (ntohs(own.sin_port) == req.local_port && ntohs(peer.sin_port) == req.remote_port) return fd;
  }
  return -1;
}

// Resets the connection now. The descriptor is httplib's, so it is not
// closed: /dev/null is put in its place, which drops the socket's last
// reference (with a zero linger, that sends RST rather than FIN) and leaves
// httplib a harmless descriptor to shut down and close later.
void reset_connection(const httplib::Request& req) {
  int fd = connection_socket(req);
  if (fd < 0) return;
  linger hard{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) return;
  dup3(null, fd, O_CLOEXEC);
  close(null);
}

// Ends the connection now: httplib's next write fails and it closes.
void cut_connection(const httplib::Request& req) {
  int fd = connection_socket(req);
  if (fd >= 0) shutdown(fd, SHUT_RDWR);
}

}  // namespace

bool http_request_record::has_header(const std::string& name) const { return header_count(name) > 0; }

std::size_t http_request_record::header_count(const std::string& name) const {
  std::size_t n = 0;
  for (const auto& [key, value] : headers)
    if (same_name(key, name)) ++n;
  return n;
}

std::string http_request_record::header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (same_name(key, name)) return value;
  return {};
}

struct http_test_server::state {
  std::string root;
  httplib::Server server;
  std::thread listener;
  std::atomic<bool> listener_done{false};
  int port = -1;

  mutable std::mutex mutex;  // guards everything below
  std::condition_variable released;
  std::uint64_t release_round = 0;
  std::size_t stalled = 0;
  bool stopping = false;
  std::map<std::string, std::string> resources;
  std::map<std::string, std::pair<http_fault, int>> faults;  // fault, remaining (negative: always)
  std::map<std::string, http_scripted_reply> scripts;
  int trickle_ms = 200;
  std::vector<http_request_record> requests;

  http_fault take_fault(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = faults.find(path);
    if (it == faults.end()) return http_fault::none;
    const http_fault fault = it->second.first;
    if (it->second.second > 0 && --it->second.second == 0) faults.erase(it);
    return fault;
  }

  bool find_body(const std::string& path, std::string* body) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      auto it = resources.find(path);
      if (it != resources.end()) {
        *body = it->second;
        return true;
      }
    }
    if (root.empty() || path.empty() || path[0] != '/') return false;
    std::filesystem::path relative(path.substr(1));
    for (const auto& part : relative)
      if (part == "..") return false;
    std::filesystem::path file = std::filesystem::path(root) / relative;
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    *body = text.str();
    return true;
  }

  // Waits until release_stalls(), the destructor, or kLongestStall.
  void stall() {
    std::unique_lock<std::mutex> lock(mutex);
    const std::uint64_t round = release_round;
    ++stalled;
    released.wait_for(lock, kLongestStall, [&] { return stopping || release_round != round; });
    --stalled;
  }

  bool find_script(const std::string& path, http_scripted_reply* reply) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = scripts.find(path);
    if (it == scripts.end()) return false;
    *reply = it->second;
    return true;
  }

  // Waits `ms`; false when the server is stopping.
  bool pause_ms(int ms) {
    std::unique_lock<std::mutex> lock(mutex);
    return !released.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping; });
  }

  bool is_stopping() {
    std::lock_guard<std::mutex> lock(mutex);
    return stopping;
  }

  void record(const httplib::Request& req) {
    http_request_record r;
    r.method = req.method;
    r.target = req.target;
    r.path = req.path;
    for (const auto& [key, value] : req.headers) {
      // httplib adds these itself; they were not sent by the client.
      if (key == "REMOTE_ADDR" || key == "REMOTE_PORT" || key == "LOCAL_ADDR" || key == "LOCAL_PORT") continue;
      r.headers.emplace_back(key, value);
    }
    std::lock_guard<std::mutex> lock(mutex);
    requests.push_back(std::move(r));
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    // Ranges are applied here, so httplib must not apply them a second
    // time. The request object is not const where httplib made it.
    const_cast<httplib::Request&>(req).ranges.clear();

    http_scripted_reply scripted;
    if (find_script(req.path, &scripted)) {
      res.status = scripted.status;
      for (const auto& [name, value] : scripted.headers) res.set_header(name, value);
      if (!scripted.body.empty() || scripted.status == 200) res.set_content(scripted.body, "text/html");
      return;
    }
    const http_fault fault = take_fault(req.path);
    if (fault == http_fault::endless_body || fault == http_fault::endless_chunked) {
      const char* type = "application/octet-stream";
      auto zeros = std::make_shared<std::string>(64 * 1024, '\0');
      auto provider = [this, zeros](std::size_t, httplib::DataSink& sink) {
        // Gives up when the client is gone (the write fails) or at stop.
        return !is_stopping() && sink.write(zeros->data(), zeros->size());
      };
      if (fault == http_fault::endless_body)
        res.set_content_provider(
            std::size_t{4} << 30, type,
            [provider](std::size_t offset, std::size_t, httplib::DataSink& sink) { return provider(offset, sink); });
      else
        res.set_chunked_content_provider(type, provider);
      return;
    }
    if (fault == http_fault::not_found) {
      res.status = 404;
      return;
    }
    if (fault == http_fault::server_error) {
      res.status = 500;
      return;
    }
    std::string whole;
    if (!find_body(req.path, &whole)) {
      res.status = 404;
      return;
    }
    if (fault == http_fault::stall_before_headers) {
      stall();
      cut_connection(req);
      res.status = 503;
      return;
    }

    answer normal;
    if (fault == http_fault::ignore_range || !req.has_header("Range")) {
      normal.body = std::move(whole);
    } else {
      normal = ranged_answer(req.get_header_value("Range"), std::move(whole));
    }
    res.status = normal.status;
    if (!normal.content_range.empty()) res.set_header("Content-Range", normal.content_range);
    if (normal.status == 416) return;

    const char* type = "application/octet-stream";
    auto body = std::make_shared<std::string>(std::move(normal.body));
    switch (fault) {
      case http_fault::no_content_length:
        res.set_chunked_content_provider(type, [body](std::size_t offset, httplib::DataSink& sink) {
          if (offset < body->size()) sink.write(body->data() + offset, body->size() - offset);
          sink.done();
          return true;
        });
        return;
      case http_fault::short_body:
      case http_fault::reset:
      case http_fault::stall_in_body:
        res.set_content_provider(body->size(), type,
                                 [this, body, fault, &req](std::size_t, std::size_t, httplib::DataSink& sink) {
                                   const std::size_t half = body->size() / 2;
                                   if (half > 0) sink.write(body->data(), half);
                                   if (fault == http_fault::reset) reset_connection(req);
                                   if (fault == http_fault::stall_in_body) stall();
                                   return false;  // httplib gives up and closes the connection
                                 });
        return;
      case http_fault::trickle: {
        int interval = 0;
        {
          std::lock_guard<std::mutex> lock(mutex);
          interval = trickle_ms;
        }
        res.set_content_provider(body->size(), type,
                                 [this, body, interval](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                   if (!pause_ms(interval)) return false;
                                   return sink.write(body->data() + offset, 1);
                                 });
        return;
      }
      default:
        res.set_content(*body, type);
        return;
    }
  }
};

http_test_server::http_test_server(std::string root_dir) : state_(std::make_unique<state>()) {
  signal(SIGPIPE, SIG_IGN);  // a client that left must not end the test process
  state_->root = std::move(root_dir);
  state* s = state_.get();
  httplib::Server& server = s->server;
  // Stalled requests hold a thread each; keep plenty for the others.
  server.new_task_queue = [] { return new httplib::ThreadPool(32); };
  // Idle keep-alive connections hold up stop(); keep that short.
  server.set_keep_alive_timeout(1);
  server.set_pre_routing_handler([s](const httplib::Request& req, httplib::Response&) {
    s->record(req);
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.Get("(.*)", [s](const httplib::Request& req, httplib::Response& res) { s->handle(req, res); });
  s->port = server.bind_to_any_port("127.0.0.1");
  if (s->port > 0)
    s->listener = std::thread([s] {
      s->server.listen_after_bind();
      s->listener_done = true;
    });
}

http_test_server::~http_test_server() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stopping = true;
  }
  state_->released.notify_all();
  if (state_->listener.joinable()) {
    // listen_after_bind() may not have started its loop yet; stop() only
    // ends a running one.
    while (!state_->server.is_running() && !state_->listener_done)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    state_->server.stop();
    state_->listener.join();
  }
}

bool http_test_server::ok() const { return state_->port > 0; }
int http_test_server::port() const { return state_->port; }
std::string http_test_server::base_url() const { return "http://127.0.0.1:" + std::to_string(state_->port) + "/"; }
std::string http_test_server::url(const std::string& relative) const { return base_url() + relative; }

void http_test_server::put(const std::string& path, std::string body) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->resources[path] = std::move(body);
}

void http_test_server::remove(const std::string& path) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->resources.erase(path);
}

void http_test_server::inject(const std::string& path, http_fault fault, int times) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (fault == http_fault::none || times == 0)
    state_->faults.erase(path);
  else
    state_->faults[path] = {fault, times};
}

void http_test_server::clear_faults() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->faults.clear();
}

void http_test_server::script(const std::string& path, http_scripted_reply reply) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->scripts[path] = std::move(reply);
}

void http_test_server::unscript(const std::string& path) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->scripts.erase(path);
}

void http_test_server::set_trickle_interval_ms(int ms) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->trickle_ms = ms;
}

void http_test_server::release_stalls() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    ++state_->release_round;
  }
  state_->released.notify_all();
}

std::size_t http_test_server::stalled_count() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->stalled;
}

std::vector<http_request_record> http_test_server::requests() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->requests;
}

std::size_t http_test_server::request_count() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->requests.size();
}

std::size_t http_test_server::request_count(const std::string& path) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  std::size_t n = 0;
  for (const auto& r : state_->requests)
    if (r.path == path) ++n;
  return n;
}

void http_test_server::clear_requests() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->requests.clear();
}

}  // namespace test_support
