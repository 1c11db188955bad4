// The parts of the reference vendor server, each on its own: byte ranges,
// the served tree, the users file, the log texts, webcfg.txt, settings.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/ini_reader.h"
#include "tests/test_support/scratch_dir.h"
#include "tests/test_support/utf8.h"
#include "tools/vendor/byte_range.h"
#include "tools/vendor/data_tree.h"
#include "tools/vendor/report_log.h"
#include "tools/vendor/request_log.h"
#include "tools/vendor/session_store.h"
#include "tools/vendor/users_file.h"
#include "tools/vendor/vendor_settings.h"
#include "tools/vendor/webcfg_text.h"

namespace {

using test_support::scratch_dir;
using test_support::utf8;

// --- byte ranges -----------------------------------------------------------

struct range_case {
  const char* header;
  std::uint64_t length;
  byte_range::kind_type kind;
  std::uint64_t first;
  std::uint64_t last;
  const char* content_range;
};

TEST(byte_range, table) {
  const range_case cases[] = {
      {"", 100, byte_range::whole, 0, 0, ""},
      {"bytes=0-18", 100, byte_range::partial, 0, 18, "bytes 0-18/100"},
      {"bytes=0-18", 10, byte_range::partial, 0, 9, "bytes 0-9/10"},  // cut to the end
      {"bytes=100-", 250, byte_range::partial, 100, 249, "bytes 100-249/250"},
      {"bytes=-5", 250, byte_range::partial, 245, 249, "bytes 245-249/250"},
      {"bytes=-500", 250, byte_range::partial, 0, 249, "bytes 0-249/250"},
      {"bytes=250-", 250, byte_range::unsatisfiable, 0, 0, "bytes */250"},
      {"bytes=0-18", 0, byte_range::unsatisfiable, 0, 0, "bytes */0"},
      {"bytes=-0", 250, byte_range::unsatisfiable, 0, 0, "bytes */250"},
      {"bytes=0-1,5-6", 250, byte_range::whole, 0, 0, ""},  // several ranges: ignored
      {"items=0-3", 250, byte_range::whole, 0, 0, ""},
      // Malformed byte ranges cannot be satisfied.
      {"bytes=9-3", 250, byte_range::unsatisfiable, 0, 0, "bytes */250"},
      {"bytes=a-3", 250, byte_range::unsatisfiable, 0, 0, "bytes */250"},
      {"bytes=", 250, byte_range::unsatisfiable, 0, 0, "bytes */250"},
      {"bytes=7", 250, byte_range::unsatisfiable, 0, 0, "bytes */250"},
      {"bytes=-x", 250, byte_range::unsatisfiable, 0, 0, "bytes */250"},
      {"bytes=+1-3", 250, byte_range::unsatisfiable, 0, 0, "bytes */250"},
      // Numbers past 64 bits: an end that far is cut to the end, a start
      // that far lies past it, a suffix that long covers all.
      {"bytes=0-99999999999999999999", 250, byte_range::partial, 0, 249, "bytes 0-249/250"},
      {"bytes=99999999999999999999-", 250, byte_range::unsatisfiable, 0, 0, "bytes */250"},
      {"bytes=-99999999999999999999", 250, byte_range::partial, 0, 249, "bytes 0-249/250"},
  };
  for (const range_case& c : cases) {
    SCOPED_TRACE(std::string(c.header) + " of " + std::to_string(c.length));
    byte_range r = parse_byte_range(c.header, c.length);
    EXPECT_EQ(r.kind, c.kind);
    if (c.kind == byte_range::partial) {
      EXPECT_EQ(r.first, c.first);
      EXPECT_EQ(r.last, c.last);
    }
    EXPECT_EQ(content_range_text(r, c.length), c.content_range);
  }
}

// --- the served tree -------------------------------------------------------

TEST(data_tree, serves_regular_files_inside_the_root_only) {
  scratch_dir dir;
  dir.write("root/data/tl.db", "calendar");
  dir.write("root/sh.txt", "list");
  dir.write("secret.txt", "outside");
  ASSERT_EQ(symlink((dir / "secret.txt").c_str(), (dir / "root/data/escape.db").c_str()), 0);
  ASSERT_EQ(symlink((dir / "root/sh.txt").c_str(), (dir / "root/data/inside.txt").c_str()), 0);
  data_tree tree(dir / "root");
  const std::string root = tree.root();
  ASSERT_FALSE(root.empty());

  EXPECT_EQ(tree.resolve("/data/tl.db"), root + "/data/tl.db");
  EXPECT_EQ(tree.resolve("/sh.txt"), root + "/sh.txt");
  EXPECT_EQ(tree.resolve("//data//tl.db"), root + "/data/tl.db");  // as a file system reads it
  EXPECT_EQ(tree.resolve("/data/inside.txt"), root + "/sh.txt");    // a link that stays inside
  dir.write("root/.tarsel-import-x/new/data/tl.db", "staged");
  dir.write("root/data/.hidden", "hidden");
  for (const char* refused : {"/data/escape.db", "/../secret.txt", "/data/../sh.txt", "/./sh.txt", "/data",
                              "/.tarsel-import-x/new/data/tl.db", "/data/.hidden",
                              "/", "", "data/tl.db", "/missing.db"})
    EXPECT_EQ(tree.resolve(refused), "") << refused;
  EXPECT_EQ(tree.resolve(std::string("/sh.txt\0x", 9)), "");

  data_tree none(dir / "no-such-dir");
  EXPECT_EQ(none.resolve("/sh.txt"), "");
}

// --- users file ------------------------------------------------------------

TEST(users_file, md5_hex_is_the_clients_digest) {
  EXPECT_EQ(md5_hex_of(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5_hex_of("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_TRUE(is_md5_hex("900150983CD24FB0D6963F7D28E17F72"));
  EXPECT_FALSE(is_md5_hex("900150983cd24fb0d6963f7d28e17f7"));
  EXPECT_FALSE(is_md5_hex("900150983cd24fb0d6963f7d28e17f7g"));
}

TEST(users_file, saved_users_verify_and_the_file_holds_no_digest_of_the_clients) {
  scratch_dir dir;
  const std::string path = dir / "users.txt";
  users_file file;
  std::string error;
  ASSERT_TRUE(file.load(path, &error)) << error;  // missing file: no users
  EXPECT_TRUE(file.names().empty());

  const std::string gbk_name = "\xd5\xc5\xc8\xfd";  // a GBK name, as the clients send it
  ASSERT_TRUE(file.set_user("b", md5_hex_of("tovqan")));
  ASSERT_TRUE(file.set_user(gbk_name, md5_hex_of("secret")));
  ASSERT_TRUE(file.save(path, &error)) << error;

  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string text = dir.read("users.txt");
  EXPECT_EQ(text.find(md5_hex_of("tovqan")), std::string::npos) << text;
  EXPECT_EQ(text.find(md5_hex_of("secret")), std::string::npos) << text;

  users_file again;
  ASSERT_TRUE(again.load(path, &error)) << error;
  EXPECT_EQ(again.names(), (std::vector<std::string>{"b", gbk_name}));
  EXPECT_TRUE(again.verify("b", md5_hex_of("tovqan")));
  std::string upper = md5_hex_of("tovqan");
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(again.verify("b", upper));
  EXPECT_TRUE(again.verify(gbk_name, md5_hex_of("secret")));
  EXPECT_FALSE(again.verify("b", md5_hex_of("secret")));
  EXPECT_FALSE(again.verify("B", md5_hex_of("tovqan")));  // names are exact bytes
  EXPECT_FALSE(again.verify("nobody", md5_hex_of("tovqan")));
  EXPECT_FALSE(again.verify("b", "tovqan"));  // not a digest
  EXPECT_FALSE(again.verify("b", ""));

  // Same password twice: different salts, both verify.
  ASSERT_TRUE(again.set_user("c", md5_hex_of("tovqan")));
  EXPECT_NE(again.entries()[0].salt, again.entries()[2].salt);
  EXPECT_NE(again.entries()[0].digest, again.entries()[2].digest);

  // Replacing a password keeps one entry; removing works once.
  ASSERT_TRUE(again.set_user("b", md5_hex_of("new")));
  EXPECT_EQ(again.names().size(), 3u);
  EXPECT_TRUE(again.verify("b", md5_hex_of("new")));
  EXPECT_FALSE(again.verify("b", md5_hex_of("tovqan")));
  EXPECT_TRUE(again.remove_user("b"));
  EXPECT_FALSE(again.remove_user("b"));
  EXPECT_FALSE(again.verify("b", md5_hex_of("new")));
}

TEST(users_file, invalid_names_and_malformed_lines_are_refused) {
  users_file file;
  for (const std::string& name : {std::string(), std::string("a\tb"), std::string("a\nb"), std::string("#x"),
                                  std::string(100, 'x'), std::string("a\0b", 3)})
    EXPECT_FALSE(file.set_user(name, md5_hex_of("x"))) << name;
  EXPECT_TRUE(file.set_user(std::string(99, 'x'), md5_hex_of("x")));
  EXPECT_FALSE(file.set_user("ok", "not-a-digest"));

  scratch_dir dir;
  users_file good;
  ASSERT_TRUE(good.set_user("a", md5_hex_of("x")));
  std::string error;
  ASSERT_TRUE(good.save(dir / "users.txt", &error));
  const std::string good_text = dir.read("users.txt");
  dir.write("bad.txt", good_text + "\n# comment\nb\tpbkdf2-sha256\t10\tzz\t00\n");
  users_file bad;
  EXPECT_FALSE(bad.load(dir / "bad.txt", &error));
  EXPECT_NE(error.find("bad.txt:6: malformed"), std::string::npos) << error;
  dir.write("crlf.txt", good_text.substr(0, good_text.size() - 1) + "\r\n");
  users_file crlf;
  ASSERT_TRUE(crlf.load(dir / "crlf.txt", &error)) << error;
  EXPECT_TRUE(crlf.verify("a", md5_hex_of("x")));
}

// --- sessions --------------------------------------------------------------

TEST(session_store, session_texts_are_fresh_and_only_their_hash_is_kept) {
  const std::string first = new_session_text();
  const std::string second = new_session_text();
  ASSERT_EQ(first.size(), 32u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(first, second);
  // SHA-256 of "abc" (FIPS 180-2, appendix B.1).
  EXPECT_EQ(session_hash_of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::string kept = session_hash_of(first);
  EXPECT_TRUE(same_session_hash(kept, session_hash_of(first)));
  EXPECT_FALSE(same_session_hash(kept, session_hash_of(second)));
  EXPECT_FALSE(same_session_hash(kept, kept.substr(1)));
  EXPECT_FALSE(same_session_hash("", ""));  // no session is never a session
}

// --- log texts -------------------------------------------------------------

TEST(request_log, secrets_are_hidden_and_lines_stay_printable) {
  const struct {
    const char* target;
    const char* logged;
  } cases[] = {
      {"/data/tl.db", "/data/tl.db"},
      {"/mytarsel/soft_login_new2.php?user=abc&pass=900150983cd24fb0d6963f7d28e17f72&mac=001122334455",
       "/mytarsel/soft_login_new2.php?user=abc&pass=***&mac=001122334455"},
      {"/mytarsel/check_session.php?user=abc&session=0123456789abcdef0123456789abcdef",
       "/mytarsel/check_session.php?user=abc&session=***"},
      {"/x?PASS=1&Password=2&p%61ss=3&pass", "/x?PASS=***&Password=***&p%61ss=***&pass=***"},
      {"/x?passport=1&user=pass", "/x?passport=1&user=pass"},
      {"/x?user=\xd5\xc5 a\n", "/x?user=%D5%C5%20a%0A"},
  };
  for (const auto& c : cases) EXPECT_EQ(redacted_target(c.target), c.logged) << c.target;
}

TEST(request_log, writes_one_line_per_request_into_its_file) {
  scratch_dir dir;
  {
    request_log log;
    ASSERT_TRUE(log.open(dir / "requests.log"));
    log.write("127.0.0.1", "GET", "/data/tl.db", 206, 19, "bytes=0-18");
    log.write("127.0.0.1", "GET", "/mytarsel/soft_login_new2.php?user=a&pass=abc", 200, 30, "");
  }
  const std::string text = dir.read("requests.log");
  ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
  EXPECT_NE(text.find("Z 127.0.0.1 GET /data/tl.db 206 19 range=bytes=0-18\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Z 127.0.0.1 GET /mytarsel/soft_login_new2.php?user=a&pass=*** 200 30\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("abc"), std::string::npos);
}

TEST(report_log, one_json_object_per_line_in_utf8) {
  scratch_dir dir;
  report_log log(dir / "reports.jsonl");
  std::multimap<std::string, std::string> login{{"username", "\xd5\xc5\xc8\xfd"}, {"type", "login"}};
  std::multimap<std::string, std::string> action{
      {"username", "a"}, {"runmode", "2"}, {"time", "20100104"}, {"type", "useraction"}};
  ASSERT_TRUE(log.add({1772439304, "127.0.0.1", login}));
  ASSERT_TRUE(log.add({1772439305, "127.0.0.1", action}));
  const std::string text = dir.read("reports.jsonl");
  std::vector<nlohmann::json> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(nlohmann::json::parse(text.substr(start, end - start)));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["type"], "login");
  EXPECT_EQ(lines[0]["remote"], "127.0.0.1");
  EXPECT_EQ(lines[0]["fields"]["username"], utf8(u8"张三"));
  EXPECT_EQ(lines[1]["type"], "useraction");
  EXPECT_EQ(lines[1]["fields"]["runmode"], "2");
  EXPECT_EQ(lines[1]["fields"]["time"], "20100104");
  EXPECT_EQ(lines[0]["time"], "2026-03-02T08:15:04Z");
  EXPECT_EQ(lines[1]["time"], "2026-03-02T08:15:05Z");

  report_log nowhere(dir / "missing-dir/reports.jsonl");
  EXPECT_FALSE(nowhere.add({1772439304, "127.0.0.1", login}));
}

// --- webcfg.txt and settings -----------------------------------------------

// A value of webcfg.txt as the clients' INI reader reads it.
std::string ini_value(const std::string& text, const char* section, const char* key) {
  char out[260];
  platform::read_ini_text(text.data(), text.size(), section, key, "<missing>", out, sizeof out);
  return out;
}

TEST(webcfg_text, groups_and_version_as_the_clients_read_them) {
  vendor_settings s;
  s.wt_hosts = {"self", "http://127.0.0.1:9/"};
  s.dx_hosts = {};
  s.version.year = 2026;
  s.version.sp = 3;
  s.version.path = "http://127.0.0.1:8848/download/";
  s.version.descriptions = {utf8(u8"新增功能：五档盘口回放"), "", "short"};
  const std::string text = make_webcfg_text(s, "http://127.0.0.1:4711/");

  EXPECT_EQ(ini_value(text, "wt_host", "num"), "2");
  EXPECT_EQ(ini_value(text, "wt_host", "wt_host_1"), "http://127.0.0.1:4711/");
  EXPECT_EQ(ini_value(text, "wt_host", "wt_host_2"), "http://127.0.0.1:9/");
  EXPECT_EQ(ini_value(text, "dx_host", "num"), "0");
  EXPECT_EQ(ini_value(text, "dx_host", "dx_host_1"), "<missing>");
  EXPECT_EQ(ini_value(text, "version", "year"), "2026");
  EXPECT_EQ(ini_value(text, "version", "sp"), "3");
  EXPECT_EQ(ini_value(text, "version", "path"), "http://127.0.0.1:8848/download/");
  EXPECT_EQ(ini_value(text, "version", "num"), "3");
  EXPECT_EQ(ini_value(text, "version", "des_1"), "新增功能：五档盘口回放");  // GBK, as the test's literals
  EXPECT_EQ(ini_value(text, "version", "des_2"), "");
  EXPECT_EQ(ini_value(text, "version", "des_3"), "short");
  EXPECT_NE(text.find("\r\n"), std::string::npos);

  vendor_settings defaults;
  const std::string plain = make_webcfg_text(defaults, "http://127.0.0.1:8848/");
  EXPECT_EQ(ini_value(plain, "wt_host", "wt_host_1"), "http://127.0.0.1:8848/");
  EXPECT_EQ(ini_value(plain, "dx_host", "dx_host_1"), "http://127.0.0.1:8848/");
  EXPECT_EQ(ini_value(plain, "version", "year"), "0");
  EXPECT_EQ(ini_value(plain, "version", "path"), "<missing>");
}

TEST(vendor_settings, file_values_relative_paths_and_defaults) {
  scratch_dir dir;
  dir.write("conf/vendor.cfg",
            "[server]\nport=0\nroot=../market\nusers=/etc/x/users.txt\nrequest_log=requests.log\n"
            "reports_per_address_per_day=25\nreport_retention_days=7\nrequest_log_max_bytes=65536\n"
            "[wt_host]\nnum=3\nwt_host_1=self\nwt_host_3=http://127.0.0.1:9/\n"
            "[version]\nyear=2027\nsp=2\nnum=2\ndes_2=" +
                utf8(u8"第二行说明文字") + "\n");
  vendor_settings s;
  std::string error;
  ASSERT_TRUE(load_vendor_settings(dir / "conf/vendor.cfg", &s, &error)) << error;
  EXPECT_EQ(s.listen, "127.0.0.1");
  EXPECT_EQ(s.port, 0);
  EXPECT_EQ(s.root, dir / "market");
  EXPECT_EQ(s.users_path, "/etc/x/users.txt");
  EXPECT_EQ(s.report_log_path, dir / "conf/reports.jsonl");
  EXPECT_EQ(s.request_log_path, dir / "conf/requests.log");
  EXPECT_EQ(s.reports.per_address_per_day, 25u);
  EXPECT_EQ(s.reports.retention_days, 7);
  EXPECT_EQ(s.request_log_max_bytes, 65536u);
  const vendor_settings defaults;
  EXPECT_EQ(defaults.reports.per_address_per_day, 200u);
  EXPECT_EQ(defaults.reports.retention_days, 90);
  EXPECT_EQ(defaults.request_log_max_bytes, 16u << 20);
  EXPECT_EQ(s.wt_hosts, (std::vector<std::string>{"self", "http://127.0.0.1:9/"}));  // missing entry skipped
  EXPECT_EQ(s.dx_hosts, (std::vector<std::string>{"self"}));                         // default kept
  EXPECT_EQ(s.version.year, 2027);
  EXPECT_EQ(s.version.sp, 2);
  EXPECT_EQ(s.version.descriptions, (std::vector<std::string>{"", utf8(u8"第二行说明文字")}));

  EXPECT_EQ(self_base_url(s, 4711), "http://127.0.0.1:4711/");
  s.listen = "0.0.0.0";
  EXPECT_EQ(self_base_url(s, 4711), "http://127.0.0.1:4711/");
  s.self_url = "http://market.example:8080";
  EXPECT_EQ(self_base_url(s, 4711), "http://market.example:8080/");
}

TEST(vendor_settings, out_of_range_values_are_refused) {
  const char* bad[] = {"[server]\nport=70000\n", "[server]\nport=x\n", "[wt_host]\nnum=10\n",
                       "[dx_host]\nnum=-1\n", "[version]\nsp=100\n", "[version]\nnum=many\n",
                       "[server]\nreports_per_address_per_day=0\n", "[server]\nreport_retention_days=0\n",
                       "[server]\nrequest_log_max_bytes=100\n", "[server]\nrequest_log_max_bytes=-1\n"};
  for (const char* text : bad) {
    scratch_dir dir;
    dir.write("vendor.cfg", text);
    vendor_settings s;
    s.port = 1234;
    std::string error;
    EXPECT_FALSE(load_vendor_settings(dir / "vendor.cfg", &s, &error)) << text;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(s.port, 1234);  // untouched
  }
  vendor_settings s;
  std::string error;
  EXPECT_FALSE(load_vendor_settings("/no/such/vendor.cfg", &s, &error));
}

}  // namespace
