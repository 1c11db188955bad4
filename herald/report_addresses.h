// The request addresses of the usage reports: the vendor web server's base
// address (the [install] web_server setting, with or without its closing
// "/": vendor_address.h puts exactly one between), the report
// script and a query with the facts. Texts are GBK bytes; the user name and
// the date text come from callers and are percent-encoded, so they can only
// ever be the value of their own parameter. A null text counts as empty.
#pragma once

#include <string>

inline constexpr const char* report_script = "mytarsel/info_post.php";

// <base>mytarsel/info_post.php?mac=<id>&type=install
std::string install_report_address(const std::string& base, const std::string& machine_id);
// <base>mytarsel/info_post.php?mac=<id>&type=unstall ("unstall" is what the
// server expects)
std::string uninstall_report_address(const std::string& base, const std::string& machine_id);
// <base>mytarsel/info_post.php?username=<user>&type=login
std::string login_report_address(const std::string& base, const char* user_name);
// <base>mytarsel/info_post.php?username=<user>&type=logout
std::string logout_report_address(const std::string& base, const char* user_name);
// <base>mytarsel/info_post.php?username=<user>&runmode=<decimal>&time=<date>&type=useraction
// (run mode 1 free replay, 2 trading; date text as the caller formats it,
// "%04d%02d%02d" of the replay day)
std::string user_action_report_address(const std::string& base, const char* user_name, int run_mode,
                                       const char* date_text);
