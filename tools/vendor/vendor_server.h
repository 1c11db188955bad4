// The reference vendor server: the vendor web server and a data server in
// one program, on one port.
//
//   GET /webcfg.txt                      the server list (webcfg_text.h)
//   GET /mytarsel/soft_login_new2.php    sign-in: ?user=&pass=&mac=
//   GET /mytarsel/check_session.php      session check: ?user=&session=
//   GET /mytarsel/info_post.php          usage report: any query
//   GET (or HEAD) any other path         a file of the data tree, with one
//                                        byte range honoured (206)
//
// Users, sessions and reports live in the vendor's database
// (vendor_database.h: an SQLite file, or PostgreSQL shared by any number of
// instances), so every instance on it signs in the same users and agrees on
// the one current session of each.
//
// Sign-in: the user must be in the database with the MD5 hex of its
// password in "pass". An unknown name costs the same work as a wrong
// password; failures hold the answers for that name and client address
// back (sign_in_throttle.h, counted by each instance). The answer is an INI
// text "[INFO] loginstate=1, session=<32 hex>" with a fresh session (the
// user's earlier one ends, on whichever instance it was made), or
// "[INFO] loginstate=0" for a refused sign-in. The session check answers
// "true" when "session" is the current session of "user", otherwise
// "false". While the database cannot be reached, the sign-in, the session
// check and the reports are answered 503 with a text that never holds
// "false" (a client reading "false" ends its session), and standard error
// says so once, and once more when the database answers again.
//
// Data files are answered as application/octet-stream with their exact
// Content-Length, read in chunks as the client takes them when larger than
// one chunk (file_answer.h), so memory does not grow with the files or with
// clients that stop reading; a single "bytes=" range gives 206 with
// Content-Range, a
// range starting past the end or a malformed "bytes=" value 416 with
// "Content-Range: bytes */<size>", anything else 200 with the whole file.
// No caching headers are sent (no Cache-Control, Expires, ETag or
// Last-Modified): the clients decide freshness from the packed header. No
// answer is compressed. A missing file, a directory, a path with a segment
// starting with '.' or one leading outside the root is 404, also when a
// link leads to such an entry. start() refuses an SQLite database file that
// lies inside the served root.
//
// Usage reports keep only the fields a report has (report_log.h), within
// a bound per sender address and day, counted in the database for all
// instances together, and a retention (report_intake.h, settings.reports);
// a report over the bound is answered "ok" like any other.
//
// Connections go through the bounded front of http_front.h (deadlines per
// request, bounded heads, a bound per client address; settings.limits).
//
// Every request is logged in one line (request_log.h), with secrets hidden,
// long texts cut and the log rotated at settings.request_log_max_bytes.
//
// Threads: start() runs the server on threads of its own until stop() or
// the destructor; the member functions may be called from any thread.
#pragma once

#include <memory>
#include <string>

#include "tools/vendor/vendor_settings.h"

class vendor_server {
 public:
  explicit vendor_server(vendor_settings settings);
  ~vendor_server();
  vendor_server(const vendor_server&) = delete;
  vendor_server& operator=(const vendor_server&) = delete;

  // Binds settings.listen:settings.port (0: a free port), opens the log and
  // the database (bringing its schema up to date) and starts serving.
  // False, with a reason in `error`, when the address cannot be bound, the
  // log cannot be opened or the database cannot be reached.
  bool start(std::string* error);

  // The bound port (after a successful start), otherwise -1.
  int port() const;
  // The base URL "self" stands for, ending with '/'.
  std::string base_url() const;

  // Stops serving and joins the server's threads. Safe to call twice.
  void stop();

 private:
  struct state;
  std::unique_ptr<state> state_;
};
