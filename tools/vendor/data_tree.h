// The served file tree of a data server: request paths map to regular files
// under one root directory, and to nothing outside it.
#pragma once

#include <string>

class data_tree {
 public:
  // `root` is the directory whose "data/" subtree and list files are served.
  // An empty or missing root serves nothing.
  explicit data_tree(const std::string& root);

  // The file a decoded request path ("/data/tl.db") names, or empty when it
  // names nothing servable: no root, a path that does not start with '/',
  // a NUL byte or a segment starting with '.' (".", "..", hidden entries
  // such as an import's staging directory), anything but a regular file, or a
  // file whose real location (symbolic links followed) is not inside the
  // root or has a segment starting with '.' below it. Repeated slashes count
  // as one, as in a file system.
  std::string resolve(const std::string& request_path) const;

  const std::string& root() const { return root_; }

  // Whether `path` (existing or not; symbolic links followed as far as they
  // exist) lies inside the root, so that a request could reach it.
  bool contains(const std::string& path) const;

 private:
  std::string root_;  // canonical, without a trailing '/'; empty: none
};
