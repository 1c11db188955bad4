// Reading settings from INI-style files in the program directory
// ("general.cfg") or elsewhere (the downloaded server list).
#pragma once

#include <string>

// A reader of one settings file. Holds only the two paths: no open file and
// no cached content, so every read_value goes to the file on disk and sees
// the latest edit. Cheap to copy; each caller makes its own; readers share
// nothing and may be used on any thread.
class config_file {
 public:
  // The reader of `name` in the program directory: directory = the program
  // directory without its trailing '/', path = directory + "/" + name. When
  // the program directory is unknown both stay empty and path is `name`.
  static config_file open_config(const std::string& name);

  // Reads another file instead (e.g. one outside the program directory).
  void set_path(const std::string& full_path);

  // The value of `key` in `section` (names compare case-insensitively), cut
  // to 259 bytes, or "" when the file, the section or the key is missing.
  // Never fails.
  std::string read_value(const std::string& section, const std::string& key) const;

  const std::string& directory() const { return directory_; }
  const std::string& path() const { return path_; }

 private:
  std::string directory_;
  std::string path_;
};

// The data server group preference, [login] server of "general.cfg": 1 when
// the value is exactly "1", otherwise 0 (also for "2", "01", an empty value, a
// missing key or a missing file).
int login_server_preference();
