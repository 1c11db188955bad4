// The sign-in module's pure readers and builders: integers from text, query
// encoding, both forms of the sign-in answer, list records, MD5, markets.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "signin/list_file.h"
#include "signin/login_reply.h"
#include "signin/market_sets.h"
#include "signin/md5_digest.h"
#include "signin/signin_settings.h"
#include "signin/tests/signin_test_env.h"
#include "support/leading_integer.h"
#include "support/percent_encoding.h"

namespace {

TEST(leading_integer, reads_sign_and_leading_digits_only) {
  struct row {
    std::string text;
    std::int32_t value;
  };
  const row rows[] = {
      {"1", 1},        {"2", 2},         {"0", 0},          {"a1", 0},      {"", 0},
      {"12abc", 12},   {"-7", -7},       {"+5", 5},         {"- 5", 0},     {" 5", 0},
      {"000568", 568}, {"2147483647", 2147483647},          {"9999999999", std::numeric_limits<std::int32_t>::max()},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"-99999999999", std::numeric_limits<std::int32_t>::min()},
  };
  for (const row& r : rows)
    EXPECT_EQ(leading_integer(r.text, leading_blanks::refused, leading_sign::accepted), r.value)
        << '"' << r.text << '"';
}

TEST(leading_integer, stops_at_the_end_of_its_field) {
  const char field[4] = {'1', '2', '3', '4'};  // no terminator
  EXPECT_EQ(leading_integer(std::string_view(field, 2), leading_blanks::refused, leading_sign::accepted), 12);
  const char with_nul[6] = {'6', '0', '\0', '7', '7', '7'};
  EXPECT_EQ(leading_integer(std::string_view(with_nul, 6), leading_blanks::refused, leading_sign::accepted), 60);
}

TEST(percent_encode, keeps_unreserved_bytes_and_escapes_the_rest) {
  struct row {
    std::string in, out;
  };
  const row rows[] = {
      {"abcXYZ019-._~", "abcXYZ019-._~"},
      {"a&b c", "a%26b%20c"},
      {"x#y=z?", "x%23y%3Dz%3F"},
      {"100%", "100%25"},
      {"+", "%2B"},
      {std::string("\xd5\xc5", 2), "%D5%C5"},  // a GBK character, byte by byte
      {std::string("a\0b", 3), "a%00b"},
      {"", ""},
  };
  for (const row& r : rows) EXPECT_EQ(percent_encode(r.in), r.out);
}

TEST(split_login_reply, splits_header_and_body) {
  struct row {
    std::string text, user, session, host, body;
  };
  const row rows[] = {
      {"a&0123&web.example%hello", "a", "0123", "web.example", "hello"},
      {"\t\r\nuser&s&h%b", "user", "s", "h", "b"},
      {"u&s1&s2&h%b%c", "u", "s1&s2", "h", "b%c"},  // session runs to the last "&"; body after the first "%"
      {"u&h", "u", "", "h", ""},                     // one "&": no session
      {"justuser", "justuser", "", "", ""},          // no "&", no "%"
      {"%body only", "", "", "", "body only"},
      {"u&s&h&%x", "u", "s&h", "", "x"},
      {"u&s&h", "u", "s", "h", ""},
      {"", "", "", "", ""},
  };
  for (const row& r : rows) {
    const split_reply parts = split_login_reply(r.text);
    EXPECT_EQ(parts.user_name, r.user) << r.text;
    EXPECT_EQ(parts.session, r.session) << r.text;
    EXPECT_EQ(parts.host, r.host) << r.text;
    EXPECT_EQ(parts.body, r.body) << r.text;
  }
}

TEST(read_login_reply, login_state_and_session_as_the_profile_reader_gives_them) {
  const std::string sixty(60, 's');
  struct row {
    std::string text;
    std::int32_t state;
    std::string session;
  };
  const row rows[] = {
      {"[INFO]\nloginstate=1\nsession=abc\n", 1, "abc"},
      {"[INFO]\nloginstate=2\nsession=abc\n", 2, "abc"},
      {"[INFO]\nloginstate=0\nsession=abc\n", 0, "abc"},
      {"[INFO]\nloginstate=a1\nsession=abc\n", 0, "abc"},
      {"[info]\nLOGINSTATE=1\nSession=xyz\n", 1, "xyz"},  // names match without regard to case
      {"[INFO]\nsession=abc\n", 0, "abc"},                // missing state reads "0"
      {"[INFO]\nloginstate=1\n", 1, "0"},                 // missing session reads "0"
      {"[OTHER]\nloginstate=1\n", 0, "0"},
      {"<html>not an ini</html>", 0, "0"},
      {"[INFO]\nloginstate=1234567891\nsession=s\n", 123456789, "s"},  // at most 9 characters
      {"[INFO]\nloginstate=1\nsession=" + sixty + "\n", 1, std::string(49, 's')},
      {"[INFO]\r\nloginstate = 1 \r\nsession = \"q w\" \r\n", 1, "q w"},
  };
  for (const row& r : rows) {
    const login_reply reply = read_login_reply_text(r.text.data(), r.text.size());
    EXPECT_EQ(reply.login_state, r.state) << r.text;
    EXPECT_EQ(reply.session, r.session) << r.text;
  }
}

TEST(read_login_reply, file_form_reads_like_the_text_form) {
  test_support::scratch_dir dir;
  dir.write("reply.txt", "[INFO]\nloginstate=2\nsession=" + std::string(60, 'k') + "\n");
  const login_reply reply = read_login_reply_file(dir / "reply.txt");
  EXPECT_EQ(reply.login_state, 2);
  EXPECT_EQ(reply.session, std::string(49, 'k'));
  const login_reply missing = read_login_reply_file(dir / "none.txt");
  EXPECT_EQ(missing.login_state, 0);
  EXPECT_EQ(missing.session, "0");
}

TEST(parse_list_content, whole_records_only_first_forty_bytes_copied) {
  std::string content = signin_test::list_content({{"600000", "PF", 0x1234}, {"000001", "PA", 7}});
  content += std::string(5, 'x');  // 85 bytes: a trailing fragment
  ASSERT_EQ(content.size(), 85u);
  std::vector<stock_entry> entries;
  parse_list_content(reinterpret_cast<const std::uint8_t*>(content.data()), content.size(), &entries);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(std::memcmp(&entries[0], content.data(), 40), 0);
  EXPECT_EQ(std::memcmp(&entries[1], content.data() + 40, 40), 0);
  EXPECT_EQ(entries[0].extra, 0x1234);
  for (const stock_entry& e : entries)
    for (unsigned char b : e.reserved) EXPECT_EQ(b, 0);

  entries.clear();
  parse_list_content(reinterpret_cast<const std::uint8_t*>(content.data()), 39, &entries);
  EXPECT_TRUE(entries.empty());
}

TEST(stock_code_value, code_text_to_integer) {
  struct row {
    std::string code;
    std::int32_t value;
  };
  const row rows[] = {{"600000", 600000}, {"000568", 568}, {"SH0001", 0}, {"", 0}, {"1234567890", 1234567890}};
  for (const row& r : rows) {
    std::vector<stock_entry> entries;
    const std::string content = signin_test::list_content({{r.code, "n"}});
    parse_list_content(reinterpret_cast<const std::uint8_t*>(content.data()), content.size(), &entries);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(stock_code_value(entries[0]), r.value) << r.code;
  }
}

TEST(md5_hex_digest, rfc_1321_test_suite) {
  struct row {
    std::string text, digest;
  };
  const row rows[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const row& r : rows) EXPECT_EQ(md5_hex_digest(r.text), r.digest) << r.text;
}

TEST(market_sets, shanghai_before_shenzhen_before_index) {
  market_sets sets;
  EXPECT_EQ(sets.market_of(600000), MARKET_NONE);
  sets.add(MARKET_SHANGHAI, 600000);
  sets.add(MARKET_SHENZHEN, 568);
  sets.add(MARKET_INDEX, 1);
  sets.add(MARKET_INDEX, 600000);  // also an index code: Shanghai wins
  sets.add(MARKET_SHENZHEN, 1);    // Shenzhen beats index
  sets.add(MARKET_NONE, 42);
  EXPECT_EQ(sets.market_of(600000), MARKET_SHANGHAI);
  EXPECT_EQ(sets.market_of(568), MARKET_SHENZHEN);
  EXPECT_EQ(sets.market_of(1), MARKET_SHENZHEN);
  EXPECT_EQ(sets.market_of(42), MARKET_NONE);
  EXPECT_EQ(sets.market_of(-1), MARKET_NONE);
}

TEST(signin_settings, addresses_from_settings) {
  EXPECT_EQ(builtin_data_server_url("10.0.0.8"), "http://10.0.0.8:8080/");
  EXPECT_EQ(host_of_url("http://web.example:8848/x"), "web.example");
  EXPECT_EQ(host_of_url("http://127.0.0.1/"), "127.0.0.1");
  EXPECT_EQ(host_of_url(""), "");
  EXPECT_EQ(with_trailing_slash("http://a"), "http://a/");
  EXPECT_EQ(with_trailing_slash("http://a/"), "http://a/");
  EXPECT_EQ(with_trailing_slash(""), "");
}

}  // namespace
