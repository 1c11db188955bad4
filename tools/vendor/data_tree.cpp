/*
 * Maps request paths to files below one canonical root and tells whether a local path lies inside
 * it. The root is resolved once on construction, so later checks can compare plain text prefixes
 * against paths that are canonical too. A request is checked twice, first as written and then at
 * the place its links lead to.
 */
#include "tools/vendor/data_tree.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

data_tree::data_tree(const std::string& root) {
  if (root.empty()) return;
  std::error_code error;
  fs::path canonical = fs::canonical(root, error);
  if (error || !fs::is_directory(canonical, error)) return;
  root_ = canonical.string();
}

std::string data_tree::resolve(const std::string& request_path) const {
  if (root_.empty() || request_path.empty() || request_path[0] != '/') return {};
  if (request_path.find('\0') != std::string::npos) return {};
  std::string relative;
  std::size_t start = 1;
  while (start <= request_path.size()) {
    std::size_t end = request_path.find('/', start);
    if (end == std::string::npos) end = request_path.size();
    const std::string segment = request_path.substr(start, end - start);
    // Nothing of the data layout starts with a dot; hidden entries (an
    // import's staging directory, editor files) are never served.
    if (!segment.empty() && segment[0] == '.') return {};
    if (!segment.empty()) {
      if (!relative.empty()) relative += '/';
      relative += segment;
    }
    start = end + 1;
  }
  if (relative.empty()) return {};

  std::error_code error;
  fs::path real = fs::canonical(fs::path(root_) / relative, error);
  if (error) return {};
  const std::string text = real.string();
  // The closing slash keeps siblings out: with root "/srv/tree", "/srv/tree2/x" does not match
  // "/srv/tree/". The root "/" already ends in one, and "//" would match nothing.
  const std::string prefix = root_ == "/" ? root_ : root_ + "/";
  if (text.size() <= prefix.size() || text.compare(0, prefix.size(), prefix) != 0) return {};
  // The hidden-entry rule holds for where a link leads as well: a link to
  // ".staging/x" is not a way in.
  for (const auto& part : fs::path(text.substr(prefix.size())))
    if (!part.empty() && part.string()[0] == '.') return {};
  if (!fs::is_regular_file(real, error) || error) return {};
  return text;
}

bool data_tree::contains(const std::string& path) const {
  if (root_.empty() || path.empty()) return false;
  std::error_code error;
  const fs::path real = fs::weakly_canonical(fs::absolute(path, error), error);
  if (error) return false;
  const std::string text = real.string();
  const std::string prefix = root_ == "/" ? root_ : root_ + "/";
  // The root itself does not count, as its text is not longer than the prefix. Hidden entries do
  // count here, unlike in resolve.
  return text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}
