// The reference vendor server's own files on arbitrary bytes: the users
// file and the settings file. A users file that loads saves and loads again
// to the same entries; settings that load lie inside their ranges.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/user_name.h"
#include "tools/vendor/users_file.h"
#include "tools/vendor/vendor_settings.h"

namespace {

struct scratch {
  std::string dir;
  scratch() {
    dir = std::filesystem::temp_directory_path() / ("fuzz_vendor_files_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    static std::string removed = dir;
    std::atexit([] { std::filesystem::remove_all(removed); });
  }
};

void write(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static scratch s;
  const std::string input = s.dir + "/input";
  write(input, data, size);

  users_file users;
  std::string error;
  if (users.load(input, &error)) {
    for (const user_entry& e : users.entries())
      if (!is_valid_user_name(e.name)) std::abort();
    const std::string saved = s.dir + "/saved";
    if (!users.save(saved, &error)) std::abort();
    users_file again;
    if (!again.load(saved, &error) || again.names() != users.names()) std::abort();
  }

  vendor_settings settings;
  if (load_vendor_settings(input, &settings, &error)) {
    if (settings.port < 0 || settings.port > 65535) std::abort();
    if (settings.wt_hosts.size() > static_cast<std::size_t>(max_group_size) ||
        settings.dx_hosts.size() > static_cast<std::size_t>(max_group_size))
      std::abort();
  }
  return 0;
}
