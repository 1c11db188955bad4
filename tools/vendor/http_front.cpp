/*
 * Answers HTTP GET and HEAD requests without bodies, using one poll thread for the connections and
 * a pool of workers for the handler. The poll thread accepts, reads and parses, then queues a job;
 * a worker builds the answer's bytes, queues them and wakes the poll thread, which sends them.
 * Both queues share one lock, and jobs and results name their connection by id, so a connection
 * may close while its request is still being worked on. A successful bind has to come before
 * start, and stop joins the threads before it closes the remaining connections.
 */
#include "tools/vendor/http_front.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// The steady clock keeps deadlines and delays right when the system time is changed.
std::uint64_t now_ms() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

const char* reason_of(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

bool token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::string trimmed(const std::string& text) {
  const std::size_t from = text.find_first_not_of(" \t");
  if (from == std::string::npos) return {};
  const std::size_t to = text.find_last_not_of(" \t");
  return text.substr(from, to - from + 1);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool parse_request_line(const std::string& line, front_request* r) {
  const std::size_t a = line.find(' ');
  if (a == std::string::npos) return false;
  const std::size_t b = line.find(' ', a + 1);
  // Exactly two spaces are allowed, so a target with a raw space in it is refused rather than cut
  // short.
  if (b == std::string::npos || line.find(' ', b + 1) != std::string::npos) return false;
  r->method = line.substr(0, a);
  r->target = line.substr(a + 1, b - a - 1);
  r->version = line.substr(b + 1);
  if (r->method.empty() || !std::all_of(r->method.begin(), r->method.end(), token_char)) return false;
  if (r->version != "HTTP/1.1" && r->version != "HTTP/1.0") return false;
  if (r->target.empty() || r->target[0] != '/') return false;
  for (unsigned char c : r->target)
    if (c <= 0x20 || c == 0x7f) return false;
  const std::size_t fragment = r->target.find('#');
  // Without a '#', find gives npos and substr keeps the whole text; the '?' below works the same
  // way. Splitting comes before decoding, so "/a%3Fb" is the path "/a?b" and not a path with a
  // query.
  const std::string without_fragment = r->target.substr(0, fragment);
  const std::size_t question = without_fragment.find('?');
  r->path = percent_decoded(without_fragment.substr(0, question), false);
  r->params.clear();
  if (question != std::string::npos) {
    const std::string query = without_fragment.substr(question + 1);
    std::size_t from = 0;
    while (from <= query.size()) {
      std::size_t to = query.find('&', from);
      if (to == std::string::npos) to = query.size();
      const std::string pair = query.substr(from, to - from);
      if (!pair.empty()) {
        const std::size_t eq = pair.find('=');
        // Decoding after the split keeps an escaped separator inside its value: "a=b%26c" gives
        // "a" the value "b&c". A pair without '=' becomes a name with an empty value.
        r->params.emplace(percent_decoded(pair.substr(0, eq), true),
                          eq == std::string::npos ? std::string() : percent_decoded(pair.substr(eq + 1), true));
      }
      from = to + 1;
    }
  }
  return true;
}

bool parse_header_line(const std::string& line, front_request* r) {
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  const std::string name = line.substr(0, colon);
  if (!std::all_of(name.begin(), name.end(), token_char)) return false;
  const std::string value = trimmed(line.substr(colon + 1));
  for (unsigned char c : value)
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  r->headers.emplace_back(name, value);
  return true;
}

}  // namespace

std::string percent_decoded(const std::string& text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // An escape that is cut short or has a wrong digit is copied as it stands, so "%4" and "%zz"
    // stay unchanged. The output is not decoded again: "%2541" gives "%41".
    if (c == '%' && i + 2 < text.size()) {
      const int high = hex_digit(text[i + 1]);
      const int low = hex_digit(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += plus_is_space && c == '+' ? ' ' : c;
  }
  return out;
}

std::string front_request::header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (key.size() == name.size() && strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  return {};
}

bool front_request::has_header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (key.size() == name.size() && strcasecmp(key.c_str(), name.c_str()) == 0) return true;
  return false;
}

// Keeps nothing between calls: each call parses from the start of the buffer, so the caller can
// append bytes and try again. The outputs are written only when the head is complete.
head_state parse_request_head(const std::string& buffer, const front_limits& limits, front_request* request,
                              std::size_t* length) {
  front_request r;
  bool have_request_line = false;
  std::size_t header_count = 0;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t newline = buffer.find('\n', pos);
    if (newline == std::string::npos) {
      return buffer.size() > limits.max_head_bytes ? head_state::too_large : head_state::incomplete;
    }
    // The limit is checked here as well as for an unfinished line, so a long head that arrives in
    // one piece meets the same limit as one that trickles in.
    if (newline + 1 > limits.max_head_bytes) return head_state::too_large;
    std::string line = buffer.substr(pos, newline - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    pos = newline + 1;
    if (!have_request_line) {
      if (line.empty()) continue;  // stray blank lines before a request are ignored
      if (!parse_request_line(line, &r)) return head_state::bad;
      have_request_line = true;
      continue;
    }
    // The position is already past this blank line, so the reported length includes it, and the
    // bytes after it belong to the next request.
    if (line.empty()) break;
    if (line[0] == ' ' || line[0] == '\t') return head_state::bad;  // folded lines are not accepted
    if (++header_count > limits.max_header_count) return head_state::too_large;
    if (!parse_header_line(line, &r)) return head_state::bad;
  }
  *request = std::move(r);
  *length = pos;
  return head_state::complete;
}

namespace {

// draining: a refusal was sent and the sending side shut; what the client
// still sends is read and dropped for a moment, so that closing does not
// reset the connection before the client has read the refusal.
enum class phase { reading, working, holding, writing, draining };

constexpr int kDrainMs = 1000;
constexpr std::size_t kLongestDrain = 1u << 20;

// Goes from reading to working, through holding if the answer is delayed, to writing, and then
// back to reading or to its close. A refusal leads from reading to draining, which ends only in a
// close. While an answer is under way, `in` may already hold the start of the next request.
struct connection {
  int fd = -1;
  std::string remote;
  std::string in;
  std::string out;
  std::size_t sent = 0;
  phase at = phase::reading;
  std::uint64_t deadline = 0;  // reading: the head's; writing: the answer's
  bool waiting_for_first_byte = false;  // a kept-alive connection between requests
  std::uint64_t send_at = 0;
  bool close_after = false;
  std::size_t drained = 0;
};

struct job {
  std::uint64_t id = 0;
  front_request request;
  std::uint64_t taken_ms = 0;
  bool close_after = false;
};

struct finished {
  std::uint64_t id = 0;
  std::string bytes;
  std::uint64_t send_at = 0;
  bool close_after = false;
};

std::string answer_bytes(const front_response& r, bool head_only, bool close_after) {
  std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + reason_of(r.status) + "\r\n";
  if (!r.content_type.empty()) head += "Content-Type: " + r.content_type + "\r\n";
  for (const auto& [name, value] : r.headers) head += name + ": " + value + "\r\n";
  // A HEAD answer states the size of the body too, although the body itself is left out.
  head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  head += close_after ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
  if (!head_only) head += r.body;
  return head;
}

std::string error_bytes(int status) {
  front_response r;
  r.status = status;
  return answer_bytes(r, false, true);
}

// HTTP/1.1 connections stay open unless the client asks for a close; HTTP/1.0 ones close unless it
// asks for keep-alive.
bool wants_close(const front_request& r) {
  const std::string connection = r.header("Connection");
  if (strcasecmp(connection.c_str(), "close") == 0) return true;
  if (r.version == "HTTP/1.0") return strcasecmp(connection.c_str(), "keep-alive") != 0;
  return false;
}

std::string address_text(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {0};
  if (address.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
  } else if (address.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
  }
  return text;
}

}  // namespace

struct http_front::state {
  front_limits limits;
  handler handle;
  logger log;
  int listen_fd = -1;
  int wake_fd = -1;
  std::atomic<bool> stopping{false};
  std::thread poller;
  // Each of these runs work(), so with more than one worker `handle` and `log` can be called from
  // several threads at once.
  std::vector<std::thread> workers;

  // Owned by the poll thread.
  std::map<std::uint64_t, connection> connections;
  std::map<std::string, std::size_t> per_address;
  // Ids are not reused, while the system hands out descriptor numbers again. A late result
  // therefore cannot land on a newer connection that got the same descriptor.
  std::uint64_t next_id = 1;

  std::mutex queue_lock;  // guards jobs and results
  std::condition_variable job_ready;
  std::deque<job> jobs;
  std::deque<finished> results;

  // Cuts the poll short; without it a finished answer could wait up to a second for the timeout.
  // An eventfd adds up its writes, so several wakes before the next read are cleared by that one
  // read.
  void wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_fd, &one, sizeof one);
  }

  // ---- workers ----

  void work() {
    for (;;) {
      job j;
      {
        std::unique_lock<std::mutex> hold(queue_lock);
        job_ready.wait(hold, [&] { return stopping.load() || !jobs.empty(); });
        // Stopping wins over waiting jobs: those still queued are dropped, not worked off.
        if (stopping) return;
        j = std::move(jobs.front());
        jobs.pop_front();
      }
      front_response r;
      const bool head_only = j.request.method == "HEAD";
      if (j.request.method != "GET" && !head_only) {
        r.status = 405;
      } else {
        // An exception that left the thread's function would end the whole process, so it becomes
        // a 500 answer here.
        try {
          r = handle(j.request);
        } catch (...) {
          r = front_response{};
          r.status = 500;
        }
      }
      finished f;
      f.id = j.id;
      f.close_after = j.close_after;
      f.bytes = answer_bytes(r, head_only, j.close_after);
      // The delay counts from when the request was taken, so the handler's own time is part of it.
      // Taken at 1000 with a delay of 200, an answer ready at 1150 waits until 1200, and one ready
      // at 1300 goes out at once.
      f.send_at = j.taken_ms + r.delay_ms;
      try {
        if (log) log(j.request, r, head_only ? 0 : r.body.size());
      } catch (...) {
        // A log that cannot be written does not hold the answer back.
      }
      {
        std::lock_guard<std::mutex> hold(queue_lock);
        results.push_back(std::move(f));
      }
      wake();
    }
  }

  // ---- the poll thread ----

  void close_connection(std::uint64_t id) {
    auto it = connections.find(id);
    if (it == connections.end()) return;
    ::close(it->second.fd);
    auto count = per_address.find(it->second.remote);
    // Dropping the entry at zero keeps the map to addresses that have a connection open.
    if (count != per_address.end() && --count->second == 0) per_address.erase(count);
    connections.erase(it);
  }

  // Sends a short answer straight away and closes (the answer is small
  // enough for a fresh socket's buffer; what does not fit is dropped).
  static void refuse(int fd, int status) {
    const std::string bytes = error_bytes(status);
    [[maybe_unused]] ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }

  void accept_all() {
    for (;;) {
      sockaddr_storage address{};
      socklen_t size = sizeof address;
      const int fd = ::accept4(listen_fd, reinterpret_cast<sockaddr*>(&address), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
      // The listening socket does not block, so an empty backlog ends the loop here.
      if (fd < 0) return;
      const std::string remote = address_text(address);
      if (connections.size() >= limits.max_connections || per_address[remote] >= limits.max_connections_per_address) {
        // Looking up the address with [] creates an entry of zero, which has to go again when the
        // connection is refused.
        if (per_address[remote] == 0) per_address.erase(remote);
        refuse(fd, 503);
        ::close(fd);
        continue;
      }
      ++per_address[remote];
      connection c;
      c.fd = fd;
      c.remote = remote;
      c.deadline = now_ms() + static_cast<std::uint64_t>(limits.head_deadline_ms);
      connections.emplace(next_id++, std::move(c));
    }
  }

  // Looks for a whole head in what has arrived; hands it to a worker.
  // Sends a refusal and lets the connection drain.
  void refuse_and_drain(connection& c, int status, std::uint64_t now) {
    refuse(c.fd, status);
    ::shutdown(c.fd, SHUT_WR);
    c.in.clear();
    c.at = phase::draining;
    c.deadline = now + kDrainMs;
  }

  // False when the connection is to be closed.
  bool on_drainable(connection& c) {
    char buffer[16384];
    const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
    if (n == 0) return false;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    c.drained += static_cast<std::size_t>(n);
    // Draining ends when the client closes, when this many bytes have been dropped, or at the
    // deadline, which arriving data does not push back.
    return c.drained < kLongestDrain;
  }

  // False when the connection is to be closed.
  bool take_head(std::uint64_t id, connection& c, std::uint64_t now) {
    if (c.in.empty()) return true;
    front_request request;
    std::size_t length = 0;
    const head_state s = parse_request_head(c.in, limits, &request, &length);
    if (s == head_state::incomplete) return true;
    if (s != head_state::complete) {
      refuse_and_drain(c, s == head_state::too_large ? 431 : 400, now);
      return true;
    }
    const std::string content_length = request.header("Content-Length");
    // Bodies are not read, so a request that announces one is refused; its body would otherwise be
    // parsed as the next request. "Content-Length: 0" passes.
    if (request.has_header("Transfer-Encoding") || (!content_length.empty() && content_length != "0")) {
      refuse_and_drain(c, 413, now);
      return true;
    }
    // Removes only this head; bytes of a following request stay for take_head to find once the
    // answer is out.
    c.in.erase(0, length);
    request.remote_addr = c.remote;
    job j;
    j.id = id;
    j.close_after = wants_close(request);
    j.request = std::move(request);
    j.taken_ms = now;
    // In this phase the poll thread reads nothing more from the connection, so it has one request
    // under way at a time and answers keep the order of the requests.
    c.at = phase::working;
    {
      std::lock_guard<std::mutex> hold(queue_lock);
      jobs.push_back(std::move(j));
    }
    job_ready.notify_one();
    return true;
  }

  // False when the connection is to be closed.
  bool on_readable(std::uint64_t id, connection& c, std::uint64_t now) {
    char buffer[16384];
    const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
    if (n == 0) return false;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    // The head's deadline starts with the first byte and is not moved by later ones, so a head
    // sent in small pieces still has to be complete within that time.
    if (c.waiting_for_first_byte) {
      c.waiting_for_first_byte = false;
      c.deadline = now + static_cast<std::uint64_t>(limits.head_deadline_ms);
    }
    c.in.append(buffer, static_cast<std::size_t>(n));
    return take_head(id, c, now);
  }

  // False when the connection is to be closed.
  bool on_writable(std::uint64_t id, connection& c, std::uint64_t now) {
    while (c.sent < c.out.size()) {
      const ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      // A full socket buffer keeps the connection open. `sent` remembers how far the answer got,
      // and the next call goes on from there.
      if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      c.sent += static_cast<std::size_t>(n);
    }
    if (c.close_after) return false;
    c.out.clear();
    c.sent = 0;
    c.at = phase::reading;
    c.waiting_for_first_byte = c.in.empty();
    // Bytes left in `in` mean that the next head has already begun, so it gets the head's deadline
    // instead of the idle time.
    c.deadline = now + static_cast<std::uint64_t>(c.in.empty() ? limits.keep_alive_ms : limits.head_deadline_ms);
    // Those bytes have already left the socket, so poll would not report them; without this call
    // the request would wait until the client sent something more.
    return take_head(id, c, now);  // a request that came along with the last one
  }

  void take_results(std::uint64_t now) {
    std::deque<finished> done;
    {
      std::lock_guard<std::mutex> hold(queue_lock);
      // Swapping the queue out keeps the lock short, so workers can add results while these are
      // handed on.
      done.swap(results);
    }
    for (finished& f : done) {
      auto it = connections.find(f.id);
      if (it == connections.end()) continue;
      connection& c = it->second;
      c.out = std::move(f.bytes);
      c.sent = 0;
      c.close_after = f.close_after;
      c.send_at = f.send_at;
      c.at = f.send_at > now ? phase::holding : phase::writing;
      // The time to write starts when sending may start, so a held answer does not use it up while
      // it waits.
      c.deadline = std::max(f.send_at, now) + static_cast<std::uint64_t>(limits.write_deadline_ms);
    }
  }

  void poll_loop() {
    std::vector<pollfd> fds;
    std::vector<std::uint64_t> ids;
    while (!stopping) {
      std::uint64_t now = now_ms();
      fds.clear();
      ids.clear();
      fds.push_back({listen_fd, POLLIN, 0});
      fds.push_back({wake_fd, POLLIN, 0});
      // Poll sleeps until the nearest deadline or send time, but for a second at most.
      std::uint64_t next_event = now + 1000;
      for (auto& [id, c] : connections) {
        short events = 0;
        if (c.at == phase::reading || c.at == phase::draining) events = POLLIN;
        if (c.at == phase::writing) events = POLLOUT;
        if (c.at == phase::holding) next_event = std::min(next_event, c.send_at);
        // A connection in the working phase has no deadline; the time a handler takes is not
        // limited here.
        if (c.at != phase::working) next_event = std::min(next_event, c.deadline);
        fds.push_back({c.fd, events, 0});
        ids.push_back(id);
      }
      const int timeout = next_event > now ? static_cast<int>(next_event - now) : 0;
      if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
      if (stopping) break;
      now = now_ms();
      // Reading resets the counter, or poll would return at once on every turn. It has to come
      // before take_results: a wake for a result added after the swap then stays pending for the
      // next poll.
      if (fds[1].revents & POLLIN) {
        std::uint64_t count = 0;
        [[maybe_unused]] ssize_t n = ::read(wake_fd, &count, sizeof count);
      }
      take_results(now);
      // Walks the copied ids because closing a connection erases it from the map. The first two
      // poll entries are the listening socket and the eventfd, hence the offset of 2 below.
      for (std::size_t i = 0; i < ids.size(); ++i) {
        auto it = connections.find(ids[i]);
        if (it == connections.end()) continue;
        connection& c = it->second;
        const short revents = fds[i + 2].revents;
        bool keep = true;
        if (c.at == phase::holding && now >= c.send_at) c.at = phase::writing;
        if (c.at == phase::reading && (revents & (POLLIN | POLLHUP | POLLERR))) {
          keep = on_readable(ids[i], c, now);
        } else if (c.at == phase::draining && (revents & (POLLIN | POLLHUP | POLLERR))) {
          keep = on_drainable(c);
        } else if (c.at == phase::writing) {
          // Tried whatever poll reported: an answer that became ready in this turn was not yet
          // polled for POLLOUT. The send does not block, so a full socket just leaves the rest for
          // later.
          keep = on_writable(ids[i], c, now);
        } else if (revents & POLLERR) {
          keep = c.at == phase::working;  // the worker's answer finds no connection later
        }
        if (keep && c.at != phase::working && c.at != phase::holding && now >= c.deadline) keep = false;
        if (!keep) close_connection(ids[i]);
      }
      // Accepting comes last, so connections closed in this turn no longer count against the
      // limits.
      if (fds[0].revents & POLLIN) accept_all();
    }
  }
};

http_front::http_front(front_limits limits, handler handle, logger log) : state_(std::make_unique<state>()) {
  state_->limits = limits;
  state_->handle = std::move(handle);
  state_->log = std::move(log);
}

http_front::~http_front() {
  // The threads use both descriptors, so they have to be joined before these are closed.
  stop();
  if (state_->listen_fd >= 0) ::close(state_->listen_fd);
  if (state_->wake_fd >= 0) ::close(state_->wake_fd);
}

int http_front::bind(const std::string& address, int port) {
  state* s = state_.get();
  if (s->listen_fd >= 0) return -1;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The address has to be numeric, so no name lookup can block here.
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 128) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd < 0) return -1;
  // Asks the socket for its port instead of returning the argument, because port 0 lets the system
  // choose one.
  sockaddr_storage bound{};
  socklen_t size = sizeof bound;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
    ::close(fd);
    return -1;
  }
  // Set only on full success, so a failed bind can be tried again, while a second one after a
  // success returns -1.
  s->listen_fd = fd;
  return bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6&>(bound).sin6_port)
                                     : ntohs(reinterpret_cast<sockaddr_in&>(bound).sin_port);
}

bool http_front::start() {
  state* s = state_.get();
  if (s->listen_fd < 0 || s->poller.joinable()) return false;
  s->wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (s->wake_fd < 0) return false;
  try {
    for (int i = 0; i < std::max(1, s->limits.workers); ++i) s->workers.emplace_back([s] { s->work(); });
    s->poller = std::thread([s] { s->poll_loop(); });
  } catch (...) {
    // Joins the threads that did start; destroying a std::thread that is still joinable would end
    // the process.
    stop();
    return false;
  }
  return true;
}

void http_front::stop() {
  state* s = state_.get();
  {
    std::lock_guard<std::mutex> hold(s->queue_lock);
    // The flag is atomic but still needs the lock: set between a worker's check and its sleep, it
    // would let the notify go unheard, and the join below would wait for ever.
    s->stopping = true;
  }
  s->job_ready.notify_all();
  if (s->wake_fd >= 0) s->wake();
  if (s->poller.joinable()) s->poller.join();
  for (std::thread& t : s->workers)
    if (t.joinable()) t.join();
  s->workers.clear();
  // With the poll thread joined, nothing else touches the connections. Clearing the maps
  // afterwards means that a second call, such as the destructor's, closes no descriptor twice.
  for (auto& [id, c] : s->connections) ::close(c.fd);
  s->connections.clear();
  s->per_address.clear();
}
