#include "tools/vendor/sql_user_store.h"

#include <algorithm>
#include <charconv>

#include "platform/text_encoding.h"

bool stored_user_name(const std::string& gbk, std::string* utf8) {
  std::string converted = platform::gbk_to_utf8(gbk);
  if (platform::utf8_to_gbk(converted) != gbk) return false;
  *utf8 = std::move(converted);
  return true;
}

store_answer sql_user_store::find(const std::string& name, user_entry* entry) {
  std::string key;
  if (!stored_user_name(name, &key)) return store_answer::no;
  std::string error;
  sql_pool::lease c = pool_.take(&error);
  std::vector<sql_row> rows;
  if (!c || !c->run("SELECT scheme, iterations, salt, digest FROM users WHERE name = $1", {key}, &rows))
    return store_answer::failed;
  if (rows.empty()) return store_answer::no;
  const sql_row& r = rows[0];
  user_entry e;
  e.name = name;
  const char* end = r[1].data() + r[1].size();
  auto [ptr, ec] = std::from_chars(r[1].data(), end, e.iterations);
  // A row this program did not write is no user (never a sign-in).
  if (r[0] != user_digest_scheme() || ec != std::errc() || ptr != end || !bytes_of_hex(r[2], &e.salt) ||
      !bytes_of_hex(r[3], &e.digest) || !is_whole_user_entry(e))
    return store_answer::no;
  *entry = std::move(e);
  return store_answer::yes;
}

bool sql_user_store::put(const std::vector<user_entry>& entries, std::string* error) {
  std::vector<std::string> keys;
  for (const user_entry& e : entries) {
    std::string key;
    if (!stored_user_name(e.name, &key) || !is_whole_user_entry(e)) {
      *error = "cannot keep user " + platform::gbk_to_utf8(e.name) + " (not a GBK name or not a whole entry)";
      return false;
    }
    keys.push_back(std::move(key));
  }
  sql_pool::lease c = pool_.take(error);
  if (!c) return false;
  sql_transaction t(*c);
  bool ok = t.begun();
  for (std::size_t i = 0; ok && i < entries.size(); ++i) {
    const user_entry& e = entries[i];
    ok = c->run(
        "INSERT INTO users (name, scheme, iterations, salt, digest) VALUES ($1, $2, $3, $4, $5)"
        " ON CONFLICT (name) DO UPDATE SET scheme = excluded.scheme, iterations = excluded.iterations,"
        " salt = excluded.salt, digest = excluded.digest",
        {keys[i], user_digest_scheme(), static_cast<std::int64_t>(e.iterations), hex_of(e.salt), hex_of(e.digest)});
  }
  if (ok && t.commit()) return true;
  *error = "cannot store users: " + c->error();
  return false;
}

store_answer sql_user_store::remove(const std::string& name) {
  std::string key;
  if (!stored_user_name(name, &key)) return store_answer::no;
  std::string error;
  sql_pool::lease c = pool_.take(&error);
  if (!c) return store_answer::failed;
  sql_transaction t(*c);
  std::vector<sql_row> removed;
  if (!t.begun() || !c->run("DELETE FROM users WHERE name = $1 RETURNING name", {key}, &removed) ||
      !c->run("DELETE FROM sessions WHERE user_name = $1", {key}) || !t.commit())
    return store_answer::failed;
  return removed.empty() ? store_answer::no : store_answer::yes;
}

bool sql_user_store::names(std::vector<std::string>* names) {
  std::string error;
  sql_pool::lease c = pool_.take(&error);
  std::vector<sql_row> rows;
  if (!c || !c->run("SELECT name FROM users", {}, &rows)) return false;
  names->clear();
  for (const sql_row& r : rows) names->push_back(platform::utf8_to_gbk(r[0]));
  std::sort(names->begin(), names->end());
  return true;
}
