#include "support/config_file.h"

#include "platform/ini_reader.h"
#include "platform/program_path.h"

namespace {

// The settings files were written for a reader with a 260-byte buffer: a
// value is cut to 259 bytes.
constexpr unsigned value_buffer_size = 260;

}  // namespace

config_file config_file::open_config(const std::string& name) {
  config_file reader;
  std::string dir = platform::program_dir();
  if (!dir.empty()) {
    dir.pop_back();  // program_dir() ends with '/'
    reader.directory_ = dir;
    reader.path_ = dir + "/";
  }
  reader.path_ += name;
  return reader;
}

void config_file::set_path(const std::string& full_path) { path_ = full_path; }

std::string config_file::read_value(const std::string& section, const std::string& key) const {
  char buffer[value_buffer_size];
  unsigned n = platform::read_ini_string(section.c_str(), key.c_str(), "", buffer, sizeof buffer, path_.c_str());
  return std::string(buffer, n);
}

int login_server_preference() {
  return config_file::open_config("general.cfg").read_value("login", "server") == "1" ? 1 : 0;
}
