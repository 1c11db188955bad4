#include "herald/report_addresses.h"

#include "support/percent_encoding.h"
#include "support/vendor_address.h"

namespace {

std::string script_address(const std::string& base) { return vendor_address(base, report_script) + "?"; }

std::string encoded(const char* text) { return percent_encode(text ? text : ""); }

}  // namespace

std::string install_report_address(const std::string& base, const std::string& machine_id) {
  return script_address(base) + "mac=" + percent_encode(machine_id) + "&type=install";
}

std::string uninstall_report_address(const std::string& base, const std::string& machine_id) {
  return script_address(base) + "mac=" + percent_encode(machine_id) + "&type=unstall";
}

std::string login_report_address(const std::string& base, const char* user_name) {
  return script_address(base) + "username=" + encoded(user_name) + "&type=login";
}

std::string logout_report_address(const std::string& base, const char* user_name) {
  return script_address(base) + "username=" + encoded(user_name) + "&type=logout";
}

std::string user_action_report_address(const std::string& base, const char* user_name, int run_mode,
                                       const char* date_text) {
  return script_address(base) + "username=" + encoded(user_name) + "&runmode=" + std::to_string(run_mode) +
         "&time=" + encoded(date_text) + "&type=useraction";
}
