// The server list "webcfg.txt" on arbitrary bytes, as the database module
// reads its two data server groups and the herald its version section.
// Groups hold at most 9 entries of at least 11 characters each; the
// published release and its notice are read without failing.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "database/calendar/server_list.h"
#include "herald/version_check.h"
#include "support/config_file.h"

namespace {

// One file for the whole run, rewritten for every input; removed at exit.
const std::string& list_path() {
  static const std::string path = [] {
    char name[] = "/tmp/fuzz_webcfg_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    static std::string kept = name;
    std::atexit([] { std::remove(kept.c_str()); });
    return kept;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(list_path().c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);

  for (const char* group : {"wt_host", "dx_host"}) {
    const std::vector<std::string> hosts = read_server_group(list_path(), group);
    if (hosts.size() > 9) std::abort();
    for (const std::string& h : hosts)
      if (h.size() < 11) std::abort();
  }
  config_file file = config_file::open_config("");
  file.set_path(list_path());
  const published_release release = read_published_release(file, "http://site/");
  if (release.download_address.empty()) std::abort();
  (void)upgrade_notice(file, release.version);
  return 0;
}
