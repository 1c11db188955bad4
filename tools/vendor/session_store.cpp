#include "tools/vendor/session_store.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "tools/vendor/users_file.h"

std::string new_session_text() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
  return hex_of(std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

std::string session_hash_of(const std::string& session_text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(session_text.data(), session_text.size(), digest, &size, EVP_sha256(), nullptr) != 1) return {};
  return hex_of(std::string(reinterpret_cast<const char*>(digest), size));
}

bool same_session_hash(const std::string& a, const std::string& b) {
  return !a.empty() && a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}
