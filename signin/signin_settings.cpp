#include "signin/signin_settings.h"

#include "support/config_file.h"

signin_settings read_signin_settings() {
  const config_file config = config_file::open_config("general.cfg");
  signin_settings settings;
  settings.web_server = config.read_value("install", "web_server");  // joined by vendor_address
  settings.data_host = config.read_value("install", "data_host");
  settings.guest_user = config.read_value("install", "guest_user");
  settings.guest_password = config.read_value("install", "guest_password");
  return settings;
}

std::string builtin_data_server_url(const std::string& data_host) { return "http://" + data_host + ":8080/"; }

std::string host_of_url(const std::string& url) {
  std::string rest = url;
  const std::size_t scheme = rest.find("://");
  if (scheme != std::string::npos) rest.erase(0, scheme + 3);
  const std::size_t end = rest.find_first_of(":/?#");
  return rest.substr(0, end);
}

std::string with_trailing_slash(std::string text) {
  if (!text.empty() && text.back() != '/') text.push_back('/');
  return text;
}
