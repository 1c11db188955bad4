#include "gui/http_server/desk_web.h"

#include <chrono>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "gui/desk/desk.h"
#include "gui/http_server/desk_api.h"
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
  api_ = std::make_unique<desk_api>(host_, *desk_);
  server_ = std::make_unique<desk_server>();
  desk_api* api = api_.get();
  auto handler = [this, api](const std::string& name, const std::string& body, int* status) {
    if (name != "answer") return api->handle(name, body, status);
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
  if (port < 0 || port > 65535 || !server_->start(port, platform::program_dir() + "web/", handler)) {
    say_("浏览器桌面没有启动 (端口 " + std::to_string(port) + " 不可用)");
    server_.reset();
    return;
  }
  running_ = true;
  stopping_ = false;
  event_hub* hub = &server_->events();
  feed_subscription_ = desk_->feed().subscribe([hub](const desk_event& e) {
    if (e.kind == desk_event_kind::message_box) {
      const bool asks = e.text.find("y/n") != std::string::npos || e.text.find("ok/cancel") != std::string::npos;
      hub->publish("message", nlohmann::json{{"text", platform::gbk_to_utf8(e.text)}, {"asks", asks}}.dump(), false);
    }
  });
  publisher_ = std::thread([this] {
    while (!stopping_.load()) {
      if (server_->events().pages() > 0) api_->publish_changes(server_->events());
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a step reaches a page within about 100 ms
    }
  });
  say_("浏览器桌面: " + server_->address());
  say_("(地址中含有访问口令, 请勿转发)");
  const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  if (open_browser && display) platform::shell_open(server_->address());
}

void desk_web::stop() {
  if (!running_) return;
  stopping_ = true;
  if (feed_subscription_) desk_->feed().unsubscribe(feed_subscription_);
  feed_subscription_ = 0;
  if (publisher_.joinable()) publisher_.join();
  server_->stop();
  running_ = false;
}
