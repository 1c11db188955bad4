#include "gui/web/desk_web.h"

#include <chrono>
#include <cstdlib>

#include "gui/web/desk_api.h"
#include "gui/web/desk_server.h"
#include "platform/program_path.h"
#include "platform/shell_open.h"
#include "support/config_file.h"

desk_web::desk_web(host_interface* host, desk* the_desk, std::function<void(const std::string&)> say)
    : host_(host), desk_(the_desk), say_(std::move(say)) {}

desk_web::~desk_web() { stop(); }

std::string desk_web::address() const { return running_ && server_ ? server_->address() : std::string(); }

void desk_web::start() {
  if (running_) return;
  const config_file cfg = config_file::open_config("general.cfg");
  const int port = std::atoi(cfg.read_value("gui", "web_port").c_str());
  const bool open_browser = cfg.read_value("gui", "open_browser") == "1";
  api_ = std::make_unique<desk_api>(host_, desk_);
  server_ = std::make_unique<desk_server>();
  desk_api* api = api_.get();
  if (port < 0 || port > 65535 ||
      !server_->start(port, platform::program_dir() + "web/",
                      [api](const std::string& name, const std::string& body, int* status) {
                        return api->handle(name, body, status);
                      })) {
    say_("浏览器桌面没有启动 (端口 " + std::to_string(port) + " 不可用)");
    server_.reset();
    return;
  }
  running_ = true;
  stopping_ = false;
  publisher_ = std::thread([this] {
    while (!stopping_.load()) {
      if (server_->events().pages() > 0) api_->publish_changes(server_->events());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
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
  if (publisher_.joinable()) publisher_.join();
  server_->stop();
  running_ = false;
}
