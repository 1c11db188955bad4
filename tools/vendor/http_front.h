// The HTTP/1.1 front of the reference vendor server: accepts connections,
// reads request heads within bounds, hands each complete request to a
// worker and sends the answer.
//
// Bounds, so that slow or greedy clients cannot starve the others:
//   - a request head must arrive whole within `head_deadline_ms` of the
//     moment the connection became ready for it (accepted, or its previous
//     answer sent); a connection kept open between requests may wait
//     `keep_alive_ms` for the first byte of the next one;
//   - a head holds at most `max_head_bytes` bytes and `max_header_count`
//     header lines (431 otherwise); request bodies are refused (413);
//   - at most `max_connections_per_address` connections per client address
//     and `max_connections` in all are open; more are answered 503 and
//     closed at once;
//   - an answer must be taken by the client within `write_deadline_ms`.
// Reading and writing happen on one thread that waits on every connection
// at once (poll), so a slow client holds no thread; only the handler runs
// on a worker. An answer may ask to be held back (`delay_ms`): it waits on
// that same thread's timer, again holding no worker.
//
// Requests: GET and HEAD (HEAD gets the head of the GET answer); other
// methods 405. Every answer carries Content-Length; none is compressed.
//
// Threads: start() runs the poll thread and the workers until stop() or the
// destructor; the handler and the logger are called on workers, possibly
// several at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct front_limits {
  int head_deadline_ms = 10000;
  int keep_alive_ms = 2000;
  int write_deadline_ms = 30000;
  std::size_t max_head_bytes = 16 * 1024;
  std::size_t max_header_count = 64;
  std::size_t max_connections_per_address = 16;
  std::size_t max_connections = 1024;
  int workers = 8;
};

struct front_request {
  std::string method;   // "GET", "HEAD", ...
  std::string target;   // as sent
  std::string path;     // the target's path, percent escapes decoded
  std::string version;  // "HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
  std::multimap<std::string, std::string> params;            // the query, decoded ('+' is a space)
  std::string remote_addr;

  // First value of a header (names compare without regard to case); empty
  // when absent.
  std::string header(const std::string& name) const;
  bool has_header(const std::string& name) const;
};

struct front_response {
  int status = 200;
  std::string content_type;  // empty: no Content-Type
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::uint64_t delay_ms = 0;  // send no earlier than this long after the request was taken
};

// What one buffer holds of a request head.
enum class head_state {
  incomplete,  // no end of head yet, within the bounds
  complete,    // `*request` filled, `*length` bytes used
  bad,         // not an HTTP/1.x request head (400)
  too_large,   // more bytes or header lines than allowed (431)
};

// Parses the head at the start of `buffer` (lines end with CRLF or LF).
head_state parse_request_head(const std::string& buffer, const front_limits& limits, front_request* request,
                              std::size_t* length);

// Percent-decodes `text`; with `plus_is_space`, '+' becomes ' '. Escapes that
// are not two hex digits stay as written.
std::string percent_decoded(const std::string& text, bool plus_is_space);

class http_front {
 public:
  using handler = std::function<front_response(const front_request&)>;
  using logger = std::function<void(const front_request&, const front_response&, std::size_t body_bytes)>;

  http_front(front_limits limits, handler handle, logger log);
  ~http_front();
  http_front(const http_front&) = delete;
  http_front& operator=(const http_front&) = delete;

  // Binds `address`:`port` (0: a free port). The bound port, or -1.
  int bind(const std::string& address, int port);
  // Starts serving on the bound socket. False when not bound or the
  // threads cannot be made.
  bool start();
  // Stops serving, closes every connection and joins the threads. Safe to
  // call twice.
  void stop();

 private:
  struct state;
  std::unique_ptr<state> state_;
};
