#include "database/account/record_file.h"

#include "platform/regular_file.h"

namespace record_file {

namespace {

// Account files are small; a file beyond this is not one of ours.
constexpr std::size_t max_file_size = 64 << 20;

}  // namespace

bool read_all(const std::string& path, std::size_t record_size, std::vector<unsigned char>* out) {
  try {
    std::string content;
    if (platform::read_regular_file(path, max_file_size, &content) != platform::regular_read::done) return false;
    content.resize(content.size() / record_size * record_size);  // whole records only
    out->assign(content.begin(), content.end());
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace record_file
