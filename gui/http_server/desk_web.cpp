#include "gui/http_server/desk_web.h"

#include <chrono>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "gui/desk/desk.h"
#include "gui/http_server/desk_api.h"
#include "gui/http_server/desk_json.h"
#include "gui/http_server/desk_server.h"
#include "platform/program_path.h"
#include "platform/shell_open.h"
#include "platform/text_encoding.h"
#include "support/config_file.h"
#include "support/leading_integer.h"

desk_web::desk_web(host_interface* host, desk& the_desk, std::function<void(const std::string&)> say,
                   std::function<bool(const std::string&)> answer)
    : host_(host), desk_(&the_desk), say_(std::move(say)), answer_(std::move(answer)) {}

desk_web::~desk_web() { stop(); }

std::string desk_web::address() const { return running_ && server_ ? server_->address() : std::string(); }

void desk_web::start() {
  if (running_) return;
  const config_file cfg = config_file::open_config("general.cfg");
  // Read as atoi reads it, except that a number beyond 32 bits is held at
  // the nearest 32-bit value (and so refused below) instead of wrapping.
  const int port = leading_integer(cfg.read_value("gui", "web_port"), leading_blanks::skipped, leading_sign::accepted);
  const bool open_browser = cfg.read_value("gui", "open_browser") == "1";
  api_ = std::make_unique<desk_api>(*desk_);
  server_ = std::make_unique<desk_server>();
  desk_api* api = api_.get();
  auto handler = [this, api](const std::string& name, const std::string& body, const std::string& page, int* status) {
    if (name == "login" || name == "logout") return tell_console(name, api->handle(name, body, page, status));
    if (name != "answer") return api->handle(name, body, page, status);
    bool yes = false;
    try {
      yes = nlohmann::json::parse(body.empty() ? "{}" : body).value("yes", false);
    } catch (const nlohmann::json::exception&) {
      *status = 400;
      return std::string("{\"ok\":false}");
    }
    const bool taken = answer_ && answer_(yes ? "y" : "n");
    return nlohmann::json{{"ok", taken}}.dump();
  };
  auto build = [api](const std::string& page, unsigned kinds) {
    desk::no_wait_scope quick;  // the stream goes on while a stock's data comes
    return api->page_events(page, kinds);
  };
  if (port < 0 || port > 65535 ||
      !server_->start(port, platform::program_dir() + "web/", handler, build, desk_api::every_event)) {
    say_("浏览器桌面没有启动 (端口 " + std::to_string(port) + " 不可用)");
    server_.reset();
    return;
  }
  running_ = true;
  event_hub* hub = &server_->events();
  feed_subscription_ = desk_->feed().subscribe([hub, api](const desk_event& e) { forward(e, *hub, *api); });
  say_("浏览器桌面: " + server_->address());
  say_("(地址中含有访问口令, 请勿转发)");
  const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  if (open_browser && display) platform::shell_open(server_->address());
}

std::string desk_web::tell_console(const std::string& name, const std::string& answer) {
  try {
    const nlohmann::json a = nlohmann::json::parse(answer);
    if (a.value("ok", false))
      say_(name == "login" ? "[浏览器桌面] 登录成功: " + a.value("user", std::string()) : "[浏览器桌面] 已退出登录");
  } catch (const nlohmann::json::exception&) {
  }
  return answer;
}

void desk_web::stop() {
  if (!running_) return;
  if (feed_subscription_) desk_->feed().unsubscribe(feed_subscription_);
  feed_subscription_ = 0;
  server_->stop();
  running_ = false;
}

void desk_web::forward(const desk_event& e, event_hub& hub, desk_api& api) {
  using nlohmann::json;
  const std::string text = platform::gbk_to_utf8(e.text);
  auto notice = [&](const char* kind) { hub.publish("notice", json{{"kind", kind}, {"text", text}}.dump()); };
  switch (e.kind) {
    case desk_event_kind::clock:
      api.note_clock(e.stamp_ms);
      // A position's worth moves with the replay.
      hub.mark(desk_api::event_clock | desk_api::event_quote | desk_api::event_bars | desk_api::event_account |
               desk_api::event_watch);
      break;
    case desk_event_kind::fill:
    case desk_event_kind::forced_sale: {
      json f = desk_json::trade(e.trade);
      f["forced"] = e.kind == desk_event_kind::forced_sale;
      f["text"] = text;
      hub.publish("fill", f.dump());
      hub.mark(desk_api::event_account);
      break;
    }
    case desk_event_kind::automatic_pause:
      notice("pause");
      hub.mark(desk_api::event_clock);
      break;
    case desk_event_kind::day_start:
      notice("day_start");
      hub.mark(desk_api::event_mode | desk_api::event_bars | desk_api::event_account | desk_api::event_watch);
      break;
    case desk_event_kind::day_end:
      notice("day_end");
      break;
    case desk_event_kind::period_end: {
      // The page shows the review with its curve and trades: they come
      // with the notice (the desk kept them as the period ended), so the
      // page asks nothing for it.
      json n{{"kind", "period_end"}, {"text", text}};
      desk::review_view v;
      std::vector<std::string> lines;
      if (api.the_desk().ended_period_review(&v, &lines)) n["review"] = desk_json::review(v, lines);
      hub.publish("notice", n.dump());
      hub.mark(desk_api::event_mode);
      break;
    }
    case desk_event_kind::session_notice:
      notice("session");
      hub.mark(desk_api::event_session);
      break;
    case desk_event_kind::message_box: {
      const bool asks = e.text.find("y/n") != std::string::npos || e.text.find("ok/cancel") != std::string::npos;
      hub.publish("message", json{{"text", text}, {"asks", asks}}.dump());
      break;
    }
    case desk_event_kind::account:
      hub.mark(desk_api::event_account);
      break;
    case desk_event_kind::session:
      hub.mark(desk_api::event_session | desk_api::event_mode | desk_api::event_account | desk_api::event_watch);
      break;
    case desk_event_kind::mode:
      hub.mark(desk_api::every_event & ~unsigned(desk_api::event_session));
      break;
    case desk_event_kind::watch_list:
      hub.mark(desk_api::event_watch);
      break;
    case desk_event_kind::downloads:
      hub.publish("downloads", json{{"code", e.code},
                                    {"coming", e.coming},
                                    {"text", platform::gbk_to_utf8(e.download_text)}}
                                   .dump());
      // The stock's data is in: what the pages showed of it as coming is
      // made again.
      if (!e.coming) hub.mark(desk_api::event_quote | desk_api::event_bars | desk_api::event_account | desk_api::event_watch);
      break;
  }
}
