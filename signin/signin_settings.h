// The installation settings the sign-in uses, from section [install] of
// "general.cfg" in the program directory. No address or password lives in
// code; a missing key reads as "". Read anew on each call.
#pragma once

#include <string>

struct signin_settings {
  // Base address of the vendor web server as the setting has it, with or
  // without its closing "/" ("" when unset); addresses on it come from
  // vendor_address.
  std::string web_server;
  // Host of the data server named by the built-in sign-in reply.
  std::string data_host;
  // The guest account used for too-short input.
  std::string guest_user;
  std::string guest_password;
};

signin_settings read_signin_settings();

// "http://" + data_host + ":8080/": the data server base URL of the
// built-in sign-in reply.
std::string builtin_data_server_url(const std::string& data_host);

// The host part of an "http://host[:port]/..." address ("" when there is
// none).
std::string host_of_url(const std::string& url);

// `text` with "/" appended when it does not already end in one (an empty
// text stays empty).
std::string with_trailing_slash(std::string text);
