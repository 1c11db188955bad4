#include "herald/herald_instance.h"

#include <system_error>
#include <utility>

#include "herald/report_addresses.h"
#include "herald/version_check.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/shell_open.h"
#include "support/config_file.h"

namespace {

// The installed release, module-wide and read once per process; year 0
// until read. Only the version check touches it, on its caller's thread.
version_number g_installed;

}  // namespace

herald_instance::herald_instance(std::string web_server, std::string machine_id, unsigned interval_ms,
                                 report_sender::deliver_fn deliver)
    : web_server_(std::move(web_server)),
      machine_id_(std::move(machine_id)),
      sender_(queue_, interval_ms, std::move(deliver)) {}

herald_instance::~herald_instance() {
  sender_.stop();
  std::lock_guard<std::mutex> guard(aux_lock_);
  if (aux_thread_.joinable()) aux_thread_.join();
}

bool herald_instance::start_reports() { return sender_.start(); }

void herald_instance::report_install() {
  try {
    queue_.push(install_report_address(web_server_, machine_id_));
  } catch (...) {
  }
}

void herald_instance::report_uninstall() {
  try {
    queue_.push(uninstall_report_address(web_server_, machine_id_));
  } catch (...) {
  }
}

void herald_instance::report_login(const char* user_name) {
  try {
    queue_.push(login_report_address(web_server_, user_name));
  } catch (...) {
  }
}

void herald_instance::report_logout(const char* user_name) {
  try {
    queue_.push(logout_report_address(web_server_, user_name));
  } catch (...) {
  }
}

void herald_instance::report_user_action(const char* user_name, int run_mode, const char* date_text) {
  try {
    queue_.push_action(user_action_report_address(web_server_, user_name, run_mode, date_text));
  } catch (...) {
  }
}

bool herald_instance::run_version_check(const char* path) {
  try {
    if (g_installed.year == 0 &&
        !read_installed_version(config_file::open_config("appver.txt"), &g_installed)) {
      // exit runs the exit handlers (the temporary directory goes): nothing
      // of ours may still be running then.
      sender_.stop();
      platform::exit_process(0);
    }
    if (platform::file_exists("debug.txt")) return true;
    config_file server_file;
    server_file.set_path(path ? path : "");
    std::string web_site = config_file::open_config("general.cfg").read_value("install", "web_site");
    std::string download_address;
    if (!announce_newer_release(server_file, g_installed, web_site, &download_address)) return true;
    // shell_open opens only http:// and https:// addresses; whatever it does,
    // the process ends here so that the user can install the new release.
    platform::shell_open(download_address);
    platform::terminate_process(0);
  } catch (...) {
    return true;
  }
}

void* herald_instance::start_aux_thread() {
  try {
    std::lock_guard<std::mutex> guard(aux_lock_);
    if (!aux_thread_.joinable()) aux_thread_ = std::thread([] {});
    return &aux_thread_;
  } catch (const std::system_error&) {
    return nullptr;
  }
}
