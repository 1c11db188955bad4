// What an earlier run left beside one user's account files, put right when
// the account is opened: the new files of whole-file replacements that a
// kill interrupted ("<kind>_<user>.db.part.XXXXXX"), and account files an
// earlier version made readable by every local user.
//
// Only this user's files are touched: another running program may be in
// the middle of replacing another account's, and its new file must stay.
#pragma once

#include <string>

struct leftover_result {
  int parts_removed = 0;
  int modes_narrowed = 0;
};

// In `data_dir` (ending with '/'): removes this user's interrupted new
// files and narrows this user's files with group or other access to 0600.
// The caller holds the user's account lock, so no program of this user is
// writing them.
leftover_result clear_leftover_files(const std::string& data_dir, const std::string& user);

// Whether `name` is "<kind>_<user>.db" (`part` false) or a new file of a
// replacement of it, "<kind>_<user>.db.part.XXXXXX" (`part` true), for
// some kind: lower-case letters, no '_', so that user "x_bob" never matches
// user "bob".
bool is_account_file_name(const std::string& name, const std::string& user, bool part);
