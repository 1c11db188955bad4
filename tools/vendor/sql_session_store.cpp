#include "tools/vendor/sql_session_store.h"

#include <ctime>

#include "tools/vendor/sql_user_store.h"

bool sql_session_store::open_session(const std::string& user, const std::string& session_text) {
  std::string key;
  const std::string hash = session_hash_of(session_text);
  if (!stored_user_name(user, &key) || session_text.empty() || hash.empty()) return false;
  std::string error;
  sql_pool::lease c = pool_.take(&error);
  return c && c->run(
                  "INSERT INTO sessions (user_name, session_hash, created) VALUES ($1, $2, $3)"
                  " ON CONFLICT (user_name) DO UPDATE SET session_hash = excluded.session_hash,"
                  " created = excluded.created",
                  {key, hash, static_cast<std::int64_t>(std::time(nullptr))});
}

store_answer sql_session_store::is_current(const std::string& user, const std::string& session_text) {
  std::string key;
  if (!stored_user_name(user, &key) || session_text.empty()) return store_answer::no;
  std::string error;
  sql_pool::lease c = pool_.take(&error);
  std::vector<sql_row> rows;
  if (!c || !c->run("SELECT session_hash FROM sessions WHERE user_name = $1", {key}, &rows))
    return store_answer::failed;
  if (rows.empty()) return store_answer::no;
  return same_session_hash(rows[0][0], session_hash_of(session_text)) ? store_answer::yes : store_answer::no;
}
