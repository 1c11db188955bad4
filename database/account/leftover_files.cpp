#include "database/account/leftover_files.h"

#include <vector>

#include "platform/files.h"
#include "platform/regular_file.h"

namespace {

// The random part mkostemp puts after ".part.".
constexpr std::size_t part_suffix_length = 6;

bool is_kind(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < 'a' || c > 'z') return false;
  return true;
}

}  // namespace

bool is_account_file_name(const std::string& name, const std::string& user, bool part) {
  const std::size_t underscore = name.find('_');
  if (underscore == std::string::npos || !is_kind(name.substr(0, underscore))) return false;
  const std::string own = "_" + user + ".db";
  if (name.compare(underscore, own.size(), own) != 0) return false;
  const std::string rest = name.substr(underscore + own.size());
  if (!part) return rest.empty();
  static const std::string marker = ".part.";
  if (rest.size() != marker.size() + part_suffix_length || rest.compare(0, marker.size(), marker) != 0) return false;
  for (char c : rest.substr(marker.size()))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

leftover_result clear_leftover_files(const std::string& data_dir, const std::string& user) {
  leftover_result result;
  std::vector<std::string> names;
  if (!platform::list_directory(data_dir, &names)) return result;
  for (const std::string& name : names) {
    const std::string path = data_dir + name;
    if (is_account_file_name(name, user, true)) {
      // Nothing refers to a new file that was never renamed into place.
      if (platform::delete_file(path)) ++result.parts_removed;
    } else if (is_account_file_name(name, user, false) && platform::narrow_to_owner(path)) {
      ++result.modes_narrowed;  // a link or no file: the check of the account names it
    }
  }
  return result;
}
