#include "signin/md5_digest.h"

#include <openssl/evp.h>

std::string md5_hex_digest(std::string_view text) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (!context) return std::string();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const bool ok = EVP_DigestInit_ex(context, EVP_md5(), nullptr) == 1 &&
                  EVP_DigestUpdate(context, text.data(), text.size()) == 1 &&
                  EVP_DigestFinal_ex(context, digest, &length) == 1 && length == 16;
  EVP_MD_CTX_free(context);
  if (!ok) return std::string();
  std::string hex;
  hex.reserve(32);
  static const char digits[] = "0123456789abcdef";
  for (unsigned i = 0; i < length; ++i) {
    hex.push_back(digits[digest[i] >> 4]);
    hex.push_back(digits[digest[i] & 0x0f]);
  }
  return hex;
}
