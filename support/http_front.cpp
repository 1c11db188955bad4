#include "support/http_front.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <limits>
#include <thread>

#include "platform/socket.h"

namespace {

std::uint64_t now_ms() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

const char* reason_of(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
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

head_state parse_request_head(const std::string& buffer, const front_limits& limits, front_request* request,
                              std::size_t* length) {
  front_request r;
  bool have_request_line = false;
  std::size_t header_count = 0;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t newline = buffer.find('\n', pos);
    const std::size_t line_end = newline == std::string::npos ? buffer.size() : newline;
    if (!have_request_line && line_end - pos > limits.max_request_line_bytes) return head_state::too_large;
    if (newline == std::string::npos) {
      return buffer.size() > limits.max_head_bytes ? head_state::too_large : head_state::incomplete;
    }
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

using platform::io_result;
using platform::socket_handle;

// draining: a refusal was sent and the sending side shut; what the client
// still sends is read and dropped for a moment, so that closing does not
// reset the connection before the client has read the refusal.
// streaming: the head of a streamed answer and then its chunks, as the
// producer writes them.
enum class phase { reading, body, working, holding, writing, streaming, draining };

constexpr int kDrainMs = 1000;
constexpr std::size_t kLongestDrain = 1u << 20;
constexpr std::size_t kReadSize = 16384;
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

struct connection {
  socket_handle handle = platform::no_socket;
  std::string remote;
  std::string in;
  std::string out;
  std::size_t sent = 0;
  phase at = phase::reading;
  std::uint64_t deadline = 0;          // of the phase: head, body, answer, drain
  std::uint64_t request_deadline = 0;  // of the whole request, from its first byte
  bool waiting_for_first_byte = true;  // between requests (or fresh): idle
  // When its present head began to be awaited (the accept, or the first
  // byte after an answer), and when it last fell idle, in the order of
  // events: a count, so that no two connections tie.
  std::uint64_t head_since = 0;
  std::uint64_t idle_order = 0;
  std::size_t answered = 0;  // requests answered on it; idle with some: kept alive
  std::uint64_t send_at = 0;
  bool close_after = false;
  std::size_t drained = 0;
  front_request pending;  // its head, while its body arrives
  std::size_t body_length = 0;
  std::shared_ptr<front_stream> stream;  // while streaming
  bool stream_complete = false;          // the last chunk is in `out`
};

// A request to answer, or (with `refill`) a stream's producer to run.
struct job {
  std::uint64_t id = 0;
  front_request request;
  std::uint64_t taken_ms = 0;
  bool close_after = false;
  std::shared_ptr<front_stream> refill;
};

struct finished {
  std::uint64_t id = 0;
  std::string bytes;
  std::uint64_t send_at = 0;
  bool close_after = false;
  std::shared_ptr<front_stream> stream;
};

using header_list = std::vector<std::pair<std::string, std::string>>;

std::string answer_bytes(const front_response& r, const header_list& always, bool head_only, bool close_after,
                         bool streamed) {
  std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + reason_of(r.status) + "\r\n";
  if (!r.content_type.empty()) head += "Content-Type: " + r.content_type + "\r\n";
  for (const auto& [name, value] : always) head += name + ": " + value + "\r\n";
  for (const auto& [name, value] : r.headers) head += name + ": " + value + "\r\n";
  // A streamed answer of known length, and the head of one, carry that
  // length.
  const bool known_length = r.stream && r.stream_length >= 0;
  if (streamed && !known_length)
    head += "Transfer-Encoding: chunked\r\n";
  else if (known_length)
    head += "Content-Length: " + std::to_string(r.stream_length) + "\r\n";
  else
    head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  head += close_after ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
  if (!head_only && !streamed) head += r.body;
  return head;
}

bool wants_close(const front_request& r) {
  const std::string connection = r.header("Connection");
  if (strcasecmp(connection.c_str(), "close") == 0) return true;
  if (r.version == "HTTP/1.0") return strcasecmp(connection.c_str(), "keep-alive") != 0;
  return false;
}

// A Content-Length of digits only, at most `limit`; false otherwise.
bool body_length_of(const std::string& text, std::size_t limit, std::size_t* length) {
  if (text.empty() || text.size() > 19) return false;
  std::size_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + std::size_t(c - '0');
  }
  if (n > limit) return false;
  *length = n;
  return true;
}

}  // namespace

struct http_front::state {
  front_limits limits;
  handler handle;
  logger log;
  header_list always;
  socket_handle listener = platform::no_socket;
  std::unique_ptr<platform::socket_waker> waker;
  std::atomic<bool> stopping{false};
  std::thread poller;
  std::vector<std::thread> workers;

  // Owned by the poll thread.
  std::map<std::uint64_t, connection> connections;
  std::map<std::string, std::size_t> per_address;
  std::size_t streaming = 0;  // connections in phase streaming
  std::uint64_t next_id = 1;
  std::uint64_t next_order = 1;  // of connection events (connection::head_since)

  // Streams promised by workers and not yet ended: a worker reserves one
  // before it starts a stream, the poll thread gives it back.
  std::atomic<std::size_t> streams_reserved{0};

  std::mutex queue_lock;  // guards jobs and results
  std::condition_variable job_ready;
  std::deque<job> jobs;
  std::deque<finished> results;

  void wake() { waker->raise(); }

  // ---- workers ----

  void work() {
    for (;;) {
      job j;
      {
        std::unique_lock<std::mutex> hold(queue_lock);
        job_ready.wait(hold, [&] { return stopping.load() || !jobs.empty(); });
        if (stopping) return;
        j = std::move(jobs.front());
        jobs.pop_front();
      }
      if (j.refill) {
        j.refill->run_refill();
        continue;
      }
      front_response r;
      const bool head_only = j.request.method == "HEAD";
      const bool posting = j.request.method == "POST" && limits.max_body_bytes > 0;
      if (j.request.method != "GET" && !head_only && !posting) {
        r.status = 405;
      } else {
        try {
          r = handle(j.request);
        } catch (...) {
          r = front_response{};
          r.status = 500;
        }
      }
      std::shared_ptr<front_stream> stream;
      if (r.stream && !head_only) {
        if (streams_reserved.fetch_add(1) >= limits.max_streams) {
          streams_reserved.fetch_sub(1);
          r = front_response{};
          r.status = 503;
        } else {
          stream = std::make_shared<front_stream>(limits.max_stream_backlog, [this] { wake(); }, r.stream_length);
        }
      }
      finished f;
      f.id = j.id;
      f.close_after = j.close_after;
      f.bytes = answer_bytes(r, always, head_only, j.close_after, stream != nullptr);
      f.send_at = j.taken_ms + r.delay_ms;
      f.stream = stream;
      try {
        const std::size_t body_bytes = head_only ? 0
                                       : stream  ? static_cast<std::size_t>(std::max<std::int64_t>(r.stream_length, 0))
                                                 : r.body.size();
        if (log) log(j.request, r, body_bytes);
      } catch (...) {
        // A log that cannot be written does not hold the answer back.
      }
      {
        std::lock_guard<std::mutex> hold(queue_lock);
        results.push_back(std::move(f));
      }
      wake();
      if (stream) {
        try {
          r.stream(stream);
        } catch (...) {
          stream->close();
        }
      }
    }
  }

  // ---- the poll thread ----

  void end_stream(connection& c) {
    if (!c.stream) return;
    c.stream->close();
    c.stream.reset();
    --streaming;
    streams_reserved.fetch_sub(1);
  }

  void close_connection(std::uint64_t id) {
    auto it = connections.find(id);
    if (it == connections.end()) return;
    end_stream(it->second);
    platform::close_socket(it->second.handle);
    auto count = per_address.find(it->second.remote);
    if (count != per_address.end() && --count->second == 0) per_address.erase(count);
    connections.erase(it);
  }

  // Sends a short answer straight away (small enough for a fresh socket's
  // buffer; what does not fit is dropped).
  void refuse(socket_handle s, int status) {
    front_response r;
    r.status = status;
    const std::string bytes = answer_bytes(r, always, false, true, false);
    std::size_t sent = 0;
    platform::send_some(s, bytes.data(), bytes.size(), &sent);
  }

  // How readily a connection is closed to make room for a new one: the
  // lowest rank goes first; no rank, never. A refusal still draining goes
  // first; then a connection that has not completed a request yet, the one
  // whose head has been awaited longest first (age alone decides: a fresh
  // connection has sent nothing yet, so counting bytes would put the
  // newest client first); only then one kept alive idle between requests,
  // idle longest first. A request being read past its head, worked on or
  // answered is never cut, nor is the next head of a connection whose
  // requests have completed, so holding incomplete heads cannot push a
  // working client out.
  struct eviction_rank {
    int tier = 0;
    std::uint64_t since = 0;
    bool operator<(const eviction_rank& o) const { return tier != o.tier ? tier < o.tier : since < o.since; }
  };

  static bool rank_of(const connection& c, eviction_rank* rank) {
    if (c.at == phase::draining) {
      *rank = {0, c.deadline};
    } else if (c.at == phase::reading && c.answered == 0) {
      *rank = {1, c.head_since};
    } else if (c.at == phase::reading && c.waiting_for_first_byte) {
      *rank = {2, c.idle_order};
    } else {
      return false;
    }
    return true;
  }

  // Closes the connection of lowest eviction rank (of `remote` when given)
  // to make room; false when there is none. One that has not completed a
  // request is told 503 on the way out; one kept alive idle is closed as
  // an idle connection is, without an answer its client did not ask for.
  bool make_room(const std::string* remote) {
    std::uint64_t victim = 0;
    eviction_rank best;
    bool found = false;
    for (const auto& [id, c] : connections) {
      if (remote && c.remote != *remote) continue;
      eviction_rank rank;
      if (!rank_of(c, &rank)) continue;
      if (!found || rank < best) {
        best = rank;
        victim = id;
        found = true;
      }
    }
    if (!found) return false;
    connection& c = connections.at(victim);
    if (c.at == phase::reading && c.answered == 0) {
      // What the client sent is read first, so that closing sends an end
      // after the refusal rather than a reset that could discard it.
      char buffer[kReadSize];
      std::size_t got = 0;
      for (std::size_t read = 0; read < kLongestDrain; read += got)
        if (platform::receive_some(c.handle, buffer, sizeof buffer, &got) != io_result::done || got == 0) break;
      refuse(c.handle, 503);
    }
    close_connection(victim);
    return true;
  }

  void accept_all(std::uint64_t now) {
    for (;;) {
      std::string remote;
      const socket_handle s = platform::accept_tcp(listener, &remote);
      if (s == platform::no_socket) return;
      bool room = true;
      if (connections.size() - streaming >= limits.max_connections) room = make_room(nullptr);
      auto known = per_address.find(remote);
      if (room && known != per_address.end() && known->second >= limits.max_connections_per_address)
        room = make_room(&remote);
      if (!room) {
        refuse(s, 503);
        platform::close_socket(s);
        continue;
      }
      ++per_address[remote];
      connection c;
      c.handle = s;
      c.remote = remote;
      c.head_since = next_order++;
      c.deadline = now + static_cast<std::uint64_t>(limits.head_deadline_ms);
      connections.emplace(next_id++, std::move(c));
    }
  }

  // Sends a refusal and lets the connection drain.
  void refuse_and_drain(connection& c, int status, std::uint64_t now) {
    refuse(c.handle, status);
    platform::shutdown_sending(c.handle);
    c.in.clear();
    c.in.shrink_to_fit();
    c.at = phase::draining;
    c.deadline = now + kDrainMs;
  }

  // False when the connection is to be closed.
  bool on_drainable(connection& c) {
    char buffer[kReadSize];
    std::size_t got = 0;
    const io_result r = platform::receive_some(c.handle, buffer, sizeof buffer, &got);
    if (r == io_result::would_block) return true;
    if (r != io_result::done) return false;
    c.drained += got;
    return c.drained < kLongestDrain;
  }

  void dispatch(std::uint64_t id, connection& c, front_request request, std::uint64_t now) {
    request.remote_addr = c.remote;
    job j;
    j.id = id;
    j.close_after = wants_close(request);
    j.request = std::move(request);
    j.taken_ms = now;
    c.at = phase::working;
    {
      std::lock_guard<std::mutex> hold(queue_lock);
      jobs.push_back(std::move(j));
    }
    job_ready.notify_one();
  }

  // Moves what has arrived of the body into the pending request; hands it
  // on once whole.
  void take_body(std::uint64_t id, connection& c, std::uint64_t now) {
    const std::size_t want = c.body_length - c.pending.body.size();
    const std::size_t n = std::min(want, c.in.size());
    c.pending.body.append(c.in, 0, n);
    c.in.erase(0, n);
    if (c.pending.body.size() == c.body_length) dispatch(id, c, std::move(c.pending), now);
  }

  // Looks for a whole head in what has arrived; hands its request on (or
  // waits for its body).
  void take_head(std::uint64_t id, connection& c, std::uint64_t now) {
    if (c.in.empty()) return;
    front_request request;
    std::size_t length = 0;
    const head_state s = parse_request_head(c.in, limits, &request, &length);
    if (s == head_state::incomplete) return;
    if (s != head_state::complete) {
      refuse_and_drain(c, s == head_state::too_large ? 431 : 400, now);
      return;
    }
    const std::string content_length = request.header("Content-Length");
    std::size_t body = 0;
    if (request.has_header("Transfer-Encoding") ||
        (!content_length.empty() && !body_length_of(content_length, limits.max_body_bytes, &body))) {
      refuse_and_drain(c, 413, now);
      return;
    }
    c.in.erase(0, length);
    if (body == 0) {
      dispatch(id, c, std::move(request), now);
      return;
    }
    c.pending = std::move(request);
    c.body_length = body;
    c.at = phase::body;
    c.deadline = c.request_deadline;
    take_body(id, c, now);
  }

  // False when the connection is to be closed.
  bool on_readable(std::uint64_t id, connection& c, std::uint64_t now) {
    // Never more than the bounds let through: the rest of the head, or the
    // rest of the body.
    std::size_t room = kReadSize;
    if (c.at == phase::reading)
      room = std::min(room, limits.max_head_bytes + 1 - std::min(c.in.size(), limits.max_head_bytes));
    else
      room = std::min(room, c.body_length - c.pending.body.size());
    char buffer[kReadSize];
    std::size_t got = 0;
    const io_result r = platform::receive_some(c.handle, buffer, room, &got);
    if (r == io_result::would_block) return true;
    if (r != io_result::done) return false;
    if (c.waiting_for_first_byte) {
      c.waiting_for_first_byte = false;
      if (c.answered > 0) c.head_since = next_order++;
      c.deadline = now + static_cast<std::uint64_t>(limits.head_deadline_ms);
      c.request_deadline = now + static_cast<std::uint64_t>(limits.request_deadline_ms);
    }
    c.in.append(buffer, got);
    if (c.at == phase::reading)
      take_head(id, c, now);
    else
      take_body(id, c, now);
    return true;
  }

  void ready_for_next_request(std::uint64_t id, connection& c, std::uint64_t now) {
    c.out.clear();
    c.out.shrink_to_fit();
    c.sent = 0;
    ++c.answered;
    c.at = phase::reading;
    c.waiting_for_first_byte = c.in.empty();
    c.idle_order = c.head_since = next_order++;
    if (c.in.empty()) {
      c.deadline = now + static_cast<std::uint64_t>(limits.keep_alive_ms);
    } else {
      c.deadline = now + static_cast<std::uint64_t>(limits.head_deadline_ms);
      c.request_deadline = now + static_cast<std::uint64_t>(limits.request_deadline_ms);
    }
    take_head(id, c, now);  // a request that came along with the last one
  }

  // Sends what waits in `out`; false when the connection is to be closed.
  bool send_out(connection& c, std::uint64_t now) {
    while (c.sent < c.out.size()) {
      std::size_t sent = 0;
      const io_result r = platform::send_some(c.handle, c.out.data() + c.sent, c.out.size() - c.sent, &sent);
      if (r == io_result::would_block) return true;
      if (r != io_result::done) return false;
      c.sent += sent;
      c.deadline = now + static_cast<std::uint64_t>(limits.write_deadline_ms);
    }
    return true;
  }

  // False when the connection is to be closed.
  bool on_writable(std::uint64_t id, connection& c, std::uint64_t now) {
    if (!send_out(c, now)) return false;
    if (c.sent < c.out.size()) return true;
    if (c.close_after) return false;
    ready_for_next_request(id, c, now);
    return true;
  }

  // A streaming connection: takes what the producer wrote, sends it, and
  // goes on with the next request once the last chunk is out. False when
  // the connection is to be closed.
  bool pump_stream(std::uint64_t id, connection& c, std::uint64_t now) {
    if (c.sent == c.out.size() && !c.stream_complete) {
      bool last = false, closed = false;
      std::string more = c.stream->take(&last, &closed);
      if (closed) return false;  // cut off (backlog)
      c.out.erase(0, c.sent);
      c.sent = 0;
      if (c.out.empty()) c.deadline = now + static_cast<std::uint64_t>(limits.write_deadline_ms);
      c.out += more;
      c.stream_complete = last;
    }
    if (!send_out(c, now)) return false;
    if (!c.stream_complete && c.stream->refill_due(c.out.size() - c.sent)) {
      job j;
      j.refill = c.stream;
      {
        std::lock_guard<std::mutex> hold(queue_lock);
        jobs.push_back(std::move(j));
      }
      job_ready.notify_one();
    }
    if (c.sent < c.out.size() || !c.stream_complete) return true;
    const bool short_answer = c.stream->fell_short();
    end_stream(c);
    c.stream_complete = false;
    if (c.close_after || short_answer) return false;
    ready_for_next_request(id, c, now);
    return true;
  }

  // The client of a streaming connection sent something or hung up: what it
  // sends is dropped. False when it is gone.
  bool on_stream_readable(connection& c) {
    char buffer[kReadSize];
    std::size_t got = 0;
    const io_result r = platform::receive_some(c.handle, buffer, sizeof buffer, &got);
    return r == io_result::done || r == io_result::would_block;
  }

  void take_results(std::uint64_t now) {
    std::deque<finished> done;
    {
      std::lock_guard<std::mutex> hold(queue_lock);
      done.swap(results);
    }
    for (finished& f : done) {
      auto it = connections.find(f.id);
      if (it == connections.end()) {
        if (f.stream) {
          f.stream->close();
          streams_reserved.fetch_sub(1);
        }
        continue;
      }
      connection& c = it->second;
      c.out = std::move(f.bytes);
      c.sent = 0;
      c.close_after = f.close_after;
      c.send_at = f.send_at;
      c.deadline = std::max(f.send_at, now) + static_cast<std::uint64_t>(limits.write_deadline_ms);
      if (f.stream) {
        c.stream = std::move(f.stream);
        c.stream_complete = false;
        c.at = phase::streaming;
        ++streaming;
      } else {
        c.at = f.send_at > now ? phase::holding : phase::writing;
      }
    }
  }

  void poll_loop() {
    std::vector<platform::socket_wait> waits;
    std::vector<std::uint64_t> ids;
    while (!stopping) {
      std::uint64_t now = now_ms();
      waits.clear();
      ids.clear();
      waits.push_back({listener, true, false});
      waits.push_back({waker->handle(), true, false});
      std::uint64_t next_event = now + 1000;
      for (auto& [id, c] : connections) {
        if (c.at == phase::streaming && !pump_stream(id, c, now)) {
          c.deadline = 0;  // closed below, at once
        }
        platform::socket_wait w;
        w.handle = c.handle;
        w.want_read = c.at == phase::reading || c.at == phase::body || c.at == phase::draining ||
                      c.at == phase::streaming;
        w.want_write = c.at == phase::writing || (c.at == phase::streaming && c.sent < c.out.size());
        if (c.at == phase::holding) next_event = std::min(next_event, c.send_at);
        if (c.at != phase::working) next_event = std::min(next_event, deadline_of(c));
        waits.push_back(w);
        ids.push_back(id);
      }
      const int timeout = next_event > now ? static_cast<int>(std::min<std::uint64_t>(next_event - now, 1000)) : 0;
      if (platform::wait_sockets(waits, timeout) < 0) break;
      if (stopping) break;
      now = now_ms();
      if (waits[1].readable) waker->drain();
      take_results(now);
      for (std::size_t i = 0; i < ids.size(); ++i) {
        auto it = connections.find(ids[i]);
        if (it == connections.end()) continue;
        connection& c = it->second;
        const platform::socket_wait& w = waits[i + 2];
        bool keep = true;
        if (c.at == phase::holding && now >= c.send_at) c.at = phase::writing;
        if ((c.at == phase::reading || c.at == phase::body) && (w.readable || w.broken)) {
          keep = on_readable(ids[i], c, now);
        } else if (c.at == phase::draining && (w.readable || w.broken)) {
          keep = on_drainable(c);
        } else if (c.at == phase::writing) {
          keep = on_writable(ids[i], c, now);
        } else if (c.at == phase::streaming) {
          if (w.readable || w.broken) keep = on_stream_readable(c);
          if (keep && w.writable) keep = pump_stream(ids[i], c, now);
        } else if (w.broken) {
          keep = c.at == phase::working;  // the worker's answer finds no connection later
        }
        if (keep && c.at != phase::working && c.at != phase::holding && now >= deadline_of(c)) keep = false;
        if (!keep) close_connection(ids[i]);
      }
      if (waits[0].readable) accept_all(now);
    }
  }

  // When the connection is given up, in its present phase.
  static std::uint64_t deadline_of(const connection& c) {
    if (c.at == phase::streaming && c.sent == c.out.size() && c.deadline != 0) return kNever;  // nothing owed
    if (c.at == phase::reading && !c.waiting_for_first_byte) return std::min(c.deadline, c.request_deadline);
    return c.deadline;
  }
};

http_front::http_front(front_limits limits, handler handle, logger log) : state_(std::make_unique<state>()) {
  state_->limits = limits;
  state_->handle = std::move(handle);
  state_->log = std::move(log);
}

http_front::~http_front() {
  stop();
  platform::close_socket(state_->listener);
}

void http_front::add_header_to_every_answer(const std::string& name, const std::string& value) {
  state_->always.emplace_back(name, value);
}

int http_front::bind(const std::string& address, int port) {
  state* s = state_.get();
  if (s->listener != platform::no_socket) return -1;
  int bound = -1;
  s->listener = platform::listen_tcp(address, port, 512, &bound);
  return s->listener == platform::no_socket ? -1 : bound;
}

bool http_front::start() {
  state* s = state_.get();
  if (s->listener == platform::no_socket || s->poller.joinable()) return false;
  s->waker = std::make_unique<platform::socket_waker>();
  if (!s->waker->valid()) return false;
  try {
    for (int i = 0; i < std::max(1, s->limits.workers); ++i) s->workers.emplace_back([s] { s->work(); });
    s->poller = std::thread([s] { s->poll_loop(); });
  } catch (...) {
    stop();
    return false;
  }
  return true;
}

void http_front::stop() {
  state* s = state_.get();
  {
    std::lock_guard<std::mutex> hold(s->queue_lock);
    s->stopping = true;
  }
  s->job_ready.notify_all();
  if (s->waker) s->waker->raise();
  if (s->poller.joinable()) s->poller.join();
  for (std::thread& t : s->workers)
    if (t.joinable()) t.join();
  s->workers.clear();
  // Streams whose answers were made but never taken, then every connection.
  for (finished& f : s->results)
    if (f.stream) f.stream->close();
  s->results.clear();
  std::vector<std::uint64_t> ids;
  for (const auto& [id, c] : s->connections) ids.push_back(id);
  for (std::uint64_t id : ids) s->close_connection(id);
  s->per_address.clear();
}
