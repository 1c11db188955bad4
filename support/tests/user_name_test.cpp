// The user-name rule, byte by byte: the lengths the user record holds, the
// bytes a file name cannot take, and GBK pairs whose second byte is '\'.
#include <gtest/gtest.h>

#include <string>

#include "support/user_name.h"

namespace {

TEST(user_name, names_that_fit_the_record_and_a_file_name_are_valid) {
  const std::string valid[] = {
      "trader",
      "a",
      std::string(49, 'x'),
      "a&b c",                  // blanks and ampersands are plain bytes
      "\xd5\xc5\xc8\xfd",       // two GBK characters
      "\xb1\x5c",               // a GBK pair whose second byte is 0x5C
      "\xd5\xc5\x7c",           // '|' after a pair
      "...",                    // only "." and ".." name directories
      ".hidden",
      "\x80\xff",               // bytes that start no pair are still bytes of a name
  };
  for (const std::string& name : valid) EXPECT_TRUE(is_valid_user_name(name)) << name;
}

TEST(user_name, names_the_account_files_cannot_hold_are_invalid) {
  const std::string invalid[] = {
      "",
      std::string(50, 'x'),  // would be cut to 49 and share that account
      std::string(48, 'x') + "\xd5\xc5",
      ".",
      "..",
      "../x",
      "a/b",
      "/",
      std::string("nul\0inside", 10),
      "tab\there",
      "line\nbreak",
      "\x1f",
      "del\x7f",
      "back\\slash",
      "\\",
      "\xd5\xc5\\",      // the pair is complete; the '\' after it stands alone
      "\xd5\x2f",        // 0x2F is no second byte of a pair: a '/'
      "\xd5\x7f",        // nor is 0x7F
  };
  for (const std::string& name : invalid) EXPECT_FALSE(is_valid_user_name(name)) << name;
}

}  // namespace
