// desk_web: the browser desk as a front end of the gui module. It runs the
// desk's server (desk_server.h) with the module's commands (desk_api.h)
// from start() until stop(), and says where the desk is. The desk's feed
// is its one source of what changed: each event of the feed becomes an
// event queued for every page (a fill with its trade, a notice with its
// line, a message box) or marks the kinds of state it changed, which each
// page's writer then sends as the page's view shows them (desk_api.h).
//
// The system's message boxes reach the pages as "message" events ({text,
// asks}); a page answers one that asks with POST /api/answer {yes}. A
// sign-in or sign-out made at a page is told on the console.
//
// Settings, section [gui] of general.cfg: web_port (0 or missing: a free
// port), open_browser (1: the address is opened in the browser at start
// when there is a display; missing counts as 0).
//
// Threads: start() and stop() are called from the module's message
// handling; the server's threads are joined before stop() returns.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "module_api/module_api.h"

class desk_server;
class desk_api;
class desk;
class event_hub;
struct desk_event;

class desk_web {
 public:
  // `say` prints a line (UTF-8) on the console. `the_desk` must outlive
  // this object. `answer` hands a message box waiting for a
  // person the page's answer ("y" or "n", GBK like a typed line) and says
  // whether a box took it: the console may answer first, and the first
  // answer wins.
  desk_web(host_interface* host, desk& the_desk, std::function<void(const std::string&)> say,
           std::function<bool(const std::string&)> answer = nullptr);
  ~desk_web();

  void start();
  void stop();
  // The address with its token; "" when not serving.
  std::string address() const;

 private:
  host_interface* host_;
  desk* desk_;
  std::function<void(const std::string&)> say_;
  std::function<bool(const std::string&)> answer_;
  int feed_subscription_ = 0;
  std::unique_ptr<desk_api> api_;
  std::unique_ptr<desk_server> server_;
  bool running_ = false;

  // A sign-in or sign-out made at a page is told at the console too (the
  // console's own are told by its commands); answers `answer` unchanged.
  std::string tell_console(const std::string& name, const std::string& answer);
  // Runs on the publishing thread with the feed's lock held: quick.
  static void forward(const desk_event& e, event_hub& hub, desk_api& api);
};
