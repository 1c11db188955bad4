// http_front: a bounded HTTP/1.1 front for the servers of this system (the
// reference vendor server, the browser desk). It accepts connections,
// reads requests within bounds, hands each complete request to a worker
// and sends the answer.
//
// Bounds, so that slow or greedy clients cannot starve the others, each
// applied before the bytes it bounds are buffered:
//   - the request line holds at most `max_request_line_bytes`, the head at
//     most `max_head_bytes` and `max_header_count` header lines (431
//     otherwise); no more than those bytes are ever read ahead of the head's
//     end;
//   - a request body is taken only when `max_body_bytes` is not 0, only
//     with a Content-Length of at most that many bytes (413 otherwise, and
//     for any Transfer-Encoding), and only for POST;
//   - a request head must arrive whole within `head_deadline_ms` of its
//     first byte (or of the accept), and the whole request with its body
//     within `request_deadline_ms`; a connection kept open between requests
//     may wait `keep_alive_ms` for the first byte of the next one;
//   - at most `max_connections_per_address` connections per client address
//     and `max_connections` in all are open (streamed answers counted
//     apart, at most `max_streams` of them, 503 beyond). When a new
//     connection finds no room, one that holds the least is closed for it
//     (told 503): a refusal still draining, else of the connections that
//     have not completed a request the one whose head has been awaited
//     longest, else the one kept alive idle the longest (closed silently,
//     as an idle connection may be). A connection whose request is past its head,
//     or whose requests have completed and which is sending its next head,
//     is never closed for another, so that clients sharing an address (every
//     program on loopback) cannot push one another out by holding
//     incomplete heads. With none to close, the new one is answered 503 and
//     closed at once;
//   - an answer must be taken by the client within `write_deadline_ms` of
//     its last progress; a streamed answer may have at most
//     `max_stream_backlog` bytes waiting (front_stream.h).
// Reading and writing happen on one thread that waits on every connection
// at once, so a slow client holds no thread; only the handler runs on a
// worker. An answer may ask to be held back (`delay_ms`): it waits on that
// same thread's timer, again holding no worker. Sockets have Nagle's
// algorithm off: a small answer leaves at once.
//
// Requests: GET and HEAD (HEAD gets the head of the GET answer), POST when
// bodies are taken; other methods 405. An answer carries Content-Length, or
// is streamed when it sets `stream`: in chunks, or with Content-Length when
// it sets `stream_length` (a file, read piece by piece as the client takes
// it: front_stream::on_room); none is compressed. Headers
// added with add_header_to_every_answer go on every answer, the front's own
// refusals too.
//
// Threads: start() runs the poll thread and the workers until stop() or the
// destructor; the handler, the logger and a response's `stream` callback
// are called on workers, possibly several at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/front_stream.h"

struct front_limits {
  int head_deadline_ms = 10000;
  int request_deadline_ms = 30000;
  int keep_alive_ms = 2000;
  int write_deadline_ms = 30000;
  std::size_t max_request_line_bytes = 8 * 1024;
  std::size_t max_head_bytes = 16 * 1024;
  std::size_t max_header_count = 64;
  std::size_t max_body_bytes = 0;
  std::size_t max_connections_per_address = 16;
  std::size_t max_connections = 1024;
  std::size_t max_streams = 8;
  std::size_t max_stream_backlog = 1024 * 1024;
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
  std::string body;  // only with bodies taken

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
  // When set, the answer is streamed: its head goes out with
  // Transfer-Encoding: chunked, `body` is not sent, and this is called once
  // on the worker with the stream to write to (it may keep it and write
  // from any thread). With `max_streams` streams open, the answer is 503
  // instead and this is never called.
  std::function<void(std::shared_ptr<front_stream>)> stream;
  // With `stream`: the answer's length when known (not negative). It then
  // goes out with Content-Length and without chunks, the producer writes
  // exactly that many bytes (front_stream.h), and a HEAD request gets this
  // length in its head.
  std::int64_t stream_length = -1;
};

// What one buffer holds of a request head.
enum class head_state {
  incomplete,  // no end of head yet, within the bounds
  complete,    // `*request` filled, `*length` bytes used
  bad,         // not an HTTP/1.x request head (400)
  too_large,   // a longer line, more bytes or more header lines than allowed (431)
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

  // Before start(): a header that every answer carries.
  void add_header_to_every_answer(const std::string& name, const std::string& value);
  // Binds `address`:`port` (0: a free port). The bound port, or -1.
  int bind(const std::string& address, int port);
  // Starts serving on the bound socket. False when not bound or the
  // threads cannot be made.
  bool start();
  // Stops serving, ends every stream, closes every connection and joins
  // the threads. Safe to call twice.
  void stop();

 private:
  struct state;
  std::unique_ptr<state> state_;
};
