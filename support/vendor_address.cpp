/*
 * Joins the server setting to a path, and reads that setting from general.cfg on each call.
 */
#include "support/vendor_address.h"

#include "support/config_file.h"

std::string vendor_address(std::string_view web_server, std::string_view path) {
  if (web_server.empty()) return std::string();
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  std::string address(web_server);
  // back() needs a non-empty string, which the early return ensures.
  if (address.back() != '/') address.push_back('/');
  address.append(path);
  return address;
}

std::string vendor_web_server() {
  return config_file::open_config("general.cfg").read_value("install", "web_server");
}
