#include "tools/vendor/users_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/files.h"

namespace {

const char* const scheme = "pbkdf2-sha256";
constexpr std::size_t salt_size = 16;
constexpr std::size_t digest_size = 32;

std::string to_hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char c : bytes) {
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool from_hex(const std::string& text, std::string* bytes) {
  if (text.size() % 2 != 0) return false;
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int high = hex_value(text[i]);
    int low = hex_value(text[i + 1]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
  }
  *bytes = std::move(out);
  return true;
}

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool derive(const std::string& md5_hex, const std::string& salt, int iterations, std::string* digest) {
  unsigned char out[digest_size];
  const std::string secret = lower(md5_hex);
  if (PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                        iterations, EVP_sha256(), sizeof out, out) != 1)
    return false;
  digest->assign(reinterpret_cast<const char*>(out), sizeof out);
  OPENSSL_cleanse(out, sizeof out);
  return true;
}

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

}  // namespace

bool fits_users_file(const std::string& name) {
  if (name.empty() || name.size() > 99) return false;
  for (char c : name)
    if (c == '\t' || c == '\r' || c == '\n' || c == '\0') return false;
  return name[0] != '#';
}

bool is_md5_hex(const std::string& text) {
  return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) { return hex_value(c) >= 0; });
}

std::string md5_hex_of(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr) != 1) return {};
  return to_hex(std::string(reinterpret_cast<const char*>(digest), size));
}

bool users_file::load(const std::string& path, std::string* error) {
  std::error_code missing;
  if (!std::filesystem::exists(path, missing) && !missing) {
    entries_.clear();
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read users file " + path;
    return false;
  }
  std::vector<user_entry> entries;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = split_tabs(line);
    user_entry e;
    bool ok = f.size() == 5 && fits_users_file(f[0]) && f[1] == scheme;
    if (ok) {
      const char* end = f[2].data() + f[2].size();
      auto [ptr, ec] = std::from_chars(f[2].data(), end, e.iterations);
      ok = ec == std::errc() && ptr == end && e.iterations >= 1;
    }
    ok = ok && from_hex(f[3], &e.salt) && !e.salt.empty() && from_hex(f[4], &e.digest) &&
         e.digest.size() == digest_size;
    if (!ok) {
      *error = path + ":" + std::to_string(number) + ": malformed user line";
      return false;
    }
    e.name = f[0];
    entries.push_back(std::move(e));
  }
  entries_ = std::move(entries);
  return true;
}

bool users_file::save(const std::string& path, std::string* error) const {
  std::ostringstream text;
  text << "# Users of the reference vendor server: name, scheme, iterations, salt, digest of the\n"
          "# password's MD5 hex. Managed with: tarsel_vendor users add|remove|list\n";
  for (const user_entry& e : entries_)
    text << e.name << '\t' << scheme << '\t' << e.iterations << '\t' << to_hex(e.salt) << '\t' << to_hex(e.digest)
         << '\n';
  const std::string body = text.str();
  if (!platform::replace_file(path, body.data(), body.size(), 0600)) {
    *error = "cannot write users file " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool verify_user_entry(const user_entry* entry, const std::string& password_md5_hex) {
  // The same work whether or not the name is listed and whether or not the
  // text is a digest at all, so the time of an answer tells nothing about
  // which names exist: an unknown name is checked against a stand-in entry.
  static const user_entry stand_in = [] {
    user_entry e;
    e.iterations = user_digest_iterations;
    e.salt.assign(salt_size, '\x5a');
    e.digest.assign(digest_size, '\0');
    return e;
  }();
  const bool listed = entry != nullptr;
  if (!listed) entry = &stand_in;
  const bool well_formed = is_md5_hex(password_md5_hex);
  std::string digest;
  const bool derived = derive(well_formed ? password_md5_hex : std::string(32, '0'), entry->salt,
                              std::max(entry->iterations, 1), &digest);
  const bool same = derived && digest.size() == entry->digest.size() &&
                    CRYPTO_memcmp(digest.data(), entry->digest.data(), digest.size()) == 0;
  return listed && well_formed && same;
}

bool make_user_entry(const std::string& name, const std::string& password_md5_hex, user_entry* out) {
  if (!fits_users_file(name) || !is_md5_hex(password_md5_hex)) return false;
  user_entry e;
  e.name = name;
  e.iterations = user_digest_iterations;
  unsigned char salt[salt_size];
  if (RAND_bytes(salt, sizeof salt) != 1) return false;
  e.salt.assign(reinterpret_cast<const char*>(salt), sizeof salt);
  if (!derive(password_md5_hex, e.salt, e.iterations, &e.digest)) return false;
  *out = std::move(e);
  return true;
}

bool is_whole_user_entry(const user_entry& e) {
  return fits_users_file(e.name) && e.iterations >= 1 && !e.salt.empty() && e.digest.size() == digest_size;
}

std::string hex_of(const std::string& bytes) { return to_hex(bytes); }

bool bytes_of_hex(const std::string& text, std::string* bytes) { return from_hex(text, bytes); }

const char* user_digest_scheme() { return scheme; }

bool users_file::verify(const std::string& name, const std::string& password_md5_hex) const {
  const user_entry* entry = nullptr;
  for (const user_entry& e : entries_)
    if (e.name == name) {
      entry = &e;
      break;
    }
  return verify_user_entry(entry, password_md5_hex);
}

bool users_file::set_user(const std::string& name, const std::string& password_md5_hex) {
  user_entry e;
  if (!make_user_entry(name, password_md5_hex, &e)) return false;
  for (user_entry& old : entries_)
    if (old.name == name) {
      old = std::move(e);
      return true;
    }
  entries_.push_back(std::move(e));
  return true;
}

bool users_file::remove_user(const std::string& name) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const user_entry& e) { return e.name == name; });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

std::vector<std::string> users_file::names() const {
  std::vector<std::string> names;
  for (const user_entry& e : entries_) names.push_back(e.name);
  return names;
}
