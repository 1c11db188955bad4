// desk_server: the browser desk's HTTP server, inside the gui module.
//
// It listens on 127.0.0.1 only, on the configured port (0: a free one),
// through the bounded front of support/http_front.h, and answers only
// requests that request_guard.h lets through: the page and its files from
// the program folder's "web/" (regular files only: a FIFO or a device put
// there is never opened), the event stream (GET /api/events, Server-Sent
// Events from event_hub.h, sent in chunks; at most max_event_pages at once;
// the page header names whose stream it is)
// and the desk's commands (POST /api/<command> with a JSON body of at most
// max_body_bytes, answered with JSON by the command handler).
//
// Every answer carries the page's content policy (scripts, styles,
// connections only from this origin, no framing by any page) and
// "Referrer-Policy: no-referrer".
//
// Threads: start() runs the front's poll thread and workers; each event
// stream has a writer thread of its own. stop() ends the event streams,
// stops the front (a command in flight finishes first) and joins every
// thread. The command handler runs on the front's workers, several at
// once; it must be safe for that.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "gui/http_server/event_hub.h"

class desk_server {
 public:
  // Answers a command: `name` from the path, `body` the request's JSON,
  // `page` the calling page's id ("" none); returns JSON and sets `*status`
  // (200 unless it says otherwise).
  using command_handler =
      std::function<std::string(const std::string& name, const std::string& body, const std::string& page, int* status)>;
  // The header that names the page (made by the page; not a credential).
  static constexpr const char* page_header = "X-Tarsel-Page";

  static constexpr std::size_t max_body_bytes = 64 * 1024;
  static constexpr std::size_t max_event_pages = 8;
  static constexpr const char* content_policy =
      "default-src 'self'; script-src 'self'; connect-src 'self'; img-src 'self' data:; frame-ancestors 'none'; "
      "base-uri 'none'";

  desk_server();
  ~desk_server();  // stop()
  desk_server(const desk_server&) = delete;
  desk_server& operator=(const desk_server&) = delete;

  // Binds 127.0.0.1:`port` and starts serving `web_dir` (ends with '/').
  // A page's event stream gets `first_kinds` marked at once, and its state
  // events made by `build`. False when the port cannot be bound or no
  // token can be made.
  bool start(int port, const std::string& web_dir, command_handler handler, event_hub::builder build = nullptr,
             unsigned first_kinds = 0);
  void stop();

  int port() const;
  // "http://127.0.0.1:<port>/#token=<token>": the address to open. The
  // token is in the fragment, which the browser keeps to itself.
  std::string address() const;
  event_hub& events();

 private:
  struct state;
  std::unique_ptr<state> state_;
};
