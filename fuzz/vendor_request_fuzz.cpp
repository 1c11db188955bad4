// What the reference vendor server takes from a request, on arbitrary
// bytes: the input is split at NUL bytes into a Range header, a request
// target and a decoded path; a resource length comes from the first bytes.
//   - a partial range lies inside the resource, and its Content-Range says so;
//   - a logged target is printable ASCII only, and a pass value never
//     survives into it;
//   - a resolved path is a file inside the served root, or nothing;
//   - a usage report line is valid JSON.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/vendor/byte_range.h"
#include "tools/vendor/data_tree.h"
#include "tools/vendor/report_log.h"
#include "tools/vendor/request_log.h"

namespace {

// A served root with one file, and a file beside it that must never be
// served; removed when the fuzzer exits.
struct served_tree {
  std::string base;
  std::string root;
  served_tree() {
    char pattern[] = "/tmp/fuzz-vendor-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    base = pattern;
    std::filesystem::create_directories(base + "/root/data");
    std::ofstream(base + "/root/data/tl.db") << "calendar";
    std::ofstream(base + "/secret.txt") << "secret";
    root = std::filesystem::canonical(base + "/root").string();
  }
  ~served_tree() {
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
  }
};

const std::string& served_root() {
  static const served_tree tree;
  return tree.root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::string parts[3];
  std::size_t at = 0;
  for (int i = 0; i < 3 && at <= input.size(); ++i) {
    const std::size_t nul = input.find('\0', at);
    parts[i] = input.substr(at, nul == std::string::npos ? std::string::npos : nul - at);
    at = nul == std::string::npos ? input.size() + 1 : nul + 1;
  }
  std::uint64_t length = 0;
  for (std::size_t i = 0; i < size && i < 3; ++i) length = length << 8 | data[i];

  const byte_range range = parse_byte_range(parts[0], length);
  if (range.kind == byte_range::partial) {
    if (range.first > range.last || range.last >= length) std::abort();
    const std::string expected = "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" +
                                 std::to_string(length);
    if (content_range_text(range, length) != expected) std::abort();
  }

  const std::string logged = redacted_target(parts[1]);
  for (unsigned char c : logged)
    if (c <= 0x20 || c >= 0x7f) std::abort();
  // A query pair "pass=zz9secret" whose value appears nowhere else must not
  // reach the log.
  const std::size_t question = parts[1].find('?');
  if (question != std::string::npos) {
    const std::string query = parts[1].substr(question + 1);
    bool secret_pair = false, elsewhere = false;
    for (std::size_t from = 0; from <= query.size();) {
      std::size_t amp = query.find('&', from);
      if (amp == std::string::npos) amp = query.size();
      const std::string pair = query.substr(from, amp - from);
      if (pair == "pass=zz9secret")
        secret_pair = true;
      else if (pair.find("zz9secret") != std::string::npos)
        elsewhere = true;
      from = amp + 1;
    }
    if (parts[1].substr(0, question).find("zz9secret") != std::string::npos) elsewhere = true;
    if (secret_pair && !elsewhere && logged.find("zz9secret") != std::string::npos) std::abort();
  }

  static const data_tree tree(served_root());
  const std::string file = tree.resolve(parts[2]);
  if (!file.empty() && file.compare(0, served_root().size() + 1, served_root() + "/") != 0) std::abort();

  std::multimap<std::string, std::string> fields{{parts[0], parts[1]}, {"type", parts[2]}};
  const std::string line = report_json("2026-01-01T00:00:00Z", parts[1], fields);
  if (!nlohmann::json::accept(line)) std::abort();
  return 0;
}
