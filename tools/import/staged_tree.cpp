/*
 * Swaps a batch of new files into a directory tree by rename, keeping enough of a record to
 * reverse the moves already made. The constructor creates a staging directory, stage() fills its
 * "new" subdirectory and lists each relative path, and commit() walks that list in the same order.
 * Replaced files wait in the staging directory as numbered backups until the destructor deletes
 * it, so commit() must run while the object still lives.
 */
#include "tools/import/staged_tree.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// fclose runs even after a short write, so the handle is not leaked, and its result counts because
// buffered data may fail to reach the disk only then.
bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wbe");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

// When mkdtemp fails, staging_ stays empty; ok() and stage() then report false and the destructor
// has nothing to remove.
staged_tree::staged_tree(std::string root) : root_(std::move(root)) {
  std::string pattern = root_ + ".tarsel-import-XXXXXX";
  if (mkdtemp(pattern.data()) != nullptr) staging_ = pattern + "/";
}

staged_tree::~staged_tree() {
  if (staging_.empty()) return;
  std::error_code ignored;
  fs::remove_all(staging_, ignored);
}

bool staged_tree::stage(const std::string& relative, const std::vector<std::uint8_t>& bytes) {
  if (staging_.empty()) return false;
  const fs::path path = fs::path(staging_) / "new" / relative;
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  if (error || !write_file(path.string(), bytes)) return false;
  files_.push_back(relative);
  return true;
}

bool staged_tree::commit(std::string* error) {
  struct step {
    std::string target;
    std::string backup;  // empty: nothing was replaced
  };
  std::vector<step> done;
  std::vector<fs::path> made_dirs;
  std::string failure;
  int backups = 0;
  for (const std::string& relative : files_) {
    const fs::path target = fs::path(root_) / relative;
    const fs::path staged = fs::path(staging_) / "new" / relative;
    // Directories on the way, remembered so that an undo removes them.
    std::vector<fs::path> missing;
    // Collects the missing ancestors deepest first; the next loop runs backwards because mkdir
    // needs the parent to exist.
    for (fs::path dir = target.parent_path(); !dir.empty() && !fs::exists(dir); dir = dir.parent_path())
      missing.push_back(dir);
    bool ok = true;
    for (auto it = missing.rbegin(); it != missing.rend() && ok; ++it) {
      if (mkdir(it->c_str(), 0755) == 0)
        made_dirs.push_back(*it);
      else
        ok = false;
    }
    if (!ok) {
      failure = "cannot create the directory for " + target.string() + ": " + std::strerror(errno);
      break;
    }
    step s{target.string(), {}};
    if (fs::exists(target)) {
      // The counter keeps backups apart when files in different directories share a name.
      s.backup = staging_ + "old-" + std::to_string(backups++);
      if (rename(target.c_str(), s.backup.c_str()) != 0) {
        failure = "cannot set aside " + target.string() + ": " + std::strerror(errno);
        break;
      }
    }
    if (rename(staged.c_str(), target.c_str()) != 0) {
      failure = "cannot move " + target.string() + " into place: " + std::strerror(errno);
      // This file is not in `done` yet, so the undo loop below would miss it and its backup has to
      // go back here.
      if (!s.backup.empty()) rename(s.backup.c_str(), target.c_str());
      break;
    }
    done.push_back(s);
  }
  if (failure.empty()) return true;

  for (auto it = done.rbegin(); it != done.rend(); ++it) {
    unlink(it->target.c_str());
    if (!it->backup.empty()) rename(it->backup.c_str(), it->target.c_str());
  }
  // Children were made after their parents, so going backwards empties each directory before its
  // own rmdir, which refuses one that still has entries.
  for (auto it = made_dirs.rbegin(); it != made_dirs.rend(); ++it) rmdir(it->c_str());
  *error = failure + " (the tree is left as it was)";
  return false;
}
