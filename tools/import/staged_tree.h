// Putting a set of new files into a tree all together or not at all.
//
// The files are first written into a staging directory beside the tree
// (inside its root, so renames stay on one file system). commit() then
// moves each one to its place, setting aside the file it replaces; if any
// move fails, every step is undone in reverse order (new files removed,
// replaced files put back, directories it made removed), so the tree is
// as it was. The staging directory is removed at the end either way.
//
// Not thread-safe; one staged_tree per import.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class staged_tree {
 public:
  // `root` ends with '/'. Makes the staging directory "<root>.tarsel-import-XXXXXX/".
  explicit staged_tree(std::string root);
  ~staged_tree();
  staged_tree(const staged_tree&) = delete;
  staged_tree& operator=(const staged_tree&) = delete;

  bool ok() const { return !staging_.empty(); }
  // The staging directory, ending with '/'.
  const std::string& staging() const { return staging_; }

  // Writes `bytes` as the staged file for `relative` (e.g. "data/tl.db").
  bool stage(const std::string& relative, const std::vector<std::uint8_t>& bytes);

  // Moves the staged files into the tree (see above). False, with a reason
  // in `error`, when it had to undo. Call once.
  bool commit(std::string* error);

  std::size_t staged_count() const { return files_.size(); }

 private:
  std::string root_;
  std::string staging_;
  std::vector<std::string> files_;  // relative paths, in staging order
};
