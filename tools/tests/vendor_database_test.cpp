// The vendor side on its database, run on both back ends against the real
// thing: an SQLite file, and a throwaway PostgreSQL cluster started for this
// test program (pg_cluster.h). Instances of the server share nothing but the
// database: a sign-in on one ends the session another checks, reports from
// all of them land once within one shared bound, a database that does not
// answer gives 503 (never a text with "false"), the database holds no
// session a client could present, an older schema is migrated, and the
// program's users and reports commands work on either.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "platform/ini_reader.h"
#include "support/http_fetcher.h"
#include "tests/test_support/scratch_dir.h"
#include "tests/test_support/subprocess.h"
#include "tests/test_support/utf8.h"
#include "tools/tests/pg_cluster.h"
#include "tools/tests/running_program.h"
#include "tools/vendor/postgres_connection.h"
#include "tools/vendor/report_log.h"
#include "tools/vendor/sqlite_connection.h"
#include "tools/vendor/users_file.h"
#include "tools/vendor/vendor_database.h"
#include "tools/vendor/vendor_schema.h"
#include "tools/vendor/vendor_server.h"

namespace {

using test_support::scratch_dir;

enum class backend { sqlite, postgresql };

std::string name_of(const ::testing::TestParamInfo<backend>& info) {
  return info.param == backend::sqlite ? "sqlite" : "postgresql";
}

// One cluster for the whole program, started by the first test that needs it.
tools_test::pg_cluster& cluster() {
  static tools_test::pg_cluster shared;
  return shared;
}

std::string ini_value(const std::string& body, const char* key) {
  char out[128];
  platform::read_ini_text(body.data(), body.size(), "INFO", key, "", out, sizeof out);
  return out;
}

struct answer {
  int status = 0;  // 0: no answer at all
  std::string body;
};

answer get(int port, const std::string& target) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(60, 0);
  auto res = client.Get(target);
  return res ? answer{res->status, res->body} : answer{};
}

std::string sign_in_target(const std::string& user, const std::string& password) {
  return "/mytarsel/soft_login_new2.php?user=" + user + "&pass=" + md5_hex_of(password) + "&mac=0a1b2c3d4e5f";
}

std::string check_target(const std::string& user, const std::string& session) {
  return "/mytarsel/check_session.php?user=" + user + "&session=" + session;
}

// The session of a sign-in answer, empty when refused.
std::string sign_in(int port, const std::string& user, const std::string& password) {
  const answer a = get(port, sign_in_target(user, password));
  EXPECT_EQ(a.status, 200) << a.body;
  return ini_value(a.body, "loginstate") == "1" ? ini_value(a.body, "session") : std::string();
}

std::string check(int port, const std::string& user, const std::string& session) {
  return get(port, check_target(user, session)).body;
}

struct database_test : ::testing::TestWithParam<backend> {
  scratch_dir dir;
  database_settings db;
  std::vector<std::unique_ptr<vendor_server>> instances;

  void SetUp() override {
    dir.write("root/data/tl.db", std::string(3000, '\x42'));
    db.wait_ms = 400;
    if (GetParam() == backend::postgresql) {
      ASSERT_TRUE(cluster().ok()) << cluster().error();
      db.url = cluster().new_database();
      ASSERT_FALSE(db.url.empty()) << cluster().error();
    } else {
      db.file = dir / "vendor.db";
    }
  }

  void TearDown() override {
    for (auto& i : instances) i->stop();
    if (GetParam() == backend::postgresql && !cluster().ok()) cluster().start();  // for the next test
  }

  std::unique_ptr<vendor_database> open_db() {
    std::string error;
    auto d = vendor_database::open(db, 2, &error);
    EXPECT_TRUE(d) << error;
    return d;
  }

  void add_users(const std::vector<std::pair<std::string, std::string>>& users) {
    std::vector<user_entry> entries;
    for (const auto& [name, password] : users) {
      user_entry e;
      ASSERT_TRUE(make_user_entry(name, md5_hex_of(password), &e));
      entries.push_back(e);
    }
    auto d = open_db();
    ASSERT_TRUE(d);
    std::string error;
    ASSERT_TRUE(d->users().put(entries, &error)) << error;
  }

  // A server instance on the shared database; its port.
  int start_instance(report_bounds bounds = {}) {
    vendor_settings s;
    s.port = 0;
    s.root = dir / "root";
    s.request_log_path = dir / ("requests" + std::to_string(instances.size()) + ".log");
    s.database = db;
    s.reports = bounds;
    // Every client of these tests comes from 127.0.0.1.
    s.limits.max_connections_per_address = 128;
    s.limits.max_streams = 128;
    auto server = std::make_unique<vendor_server>(s);
    std::string error;
    EXPECT_TRUE(server->start(&error)) << error;
    const int port = server->port();
    instances.push_back(std::move(server));
    return port;
  }

  // Rows of a query run on the database directly (as an operator would).
  std::vector<sql_row> query(const std::string& sql, const std::vector<sql_value>& params = {}) {
    std::string error;
    std::unique_ptr<sql_connection> c;
    if (GetParam() == backend::postgresql)
      c = postgres_connection::open(db.url, 2000, &error);
    else
      c = sqlite_connection::open(db.file, 2000, false, &error);
    EXPECT_TRUE(c) << error;
    std::vector<sql_row> rows;
    if (c) {
      EXPECT_TRUE(c->run(sql, params, &rows)) << c->error();
    }
    return rows;
  }
};

INSTANTIATE_TEST_SUITE_P(back_ends, database_test, ::testing::Values(backend::sqlite, backend::postgresql), name_of);

TEST_P(database_test, a_sign_in_on_one_instance_ends_the_session_the_other_checks) {
  add_users({{"trader", "s3cret"}, {"b", "tovqan"}});
  const int a = start_instance();
  const int b = start_instance();
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);

  const std::string first = sign_in(a, "trader", "s3cret");
  ASSERT_EQ(first.size(), 32u);
  EXPECT_EQ(check(a, "trader", first), "true");
  EXPECT_EQ(check(b, "trader", first), "true");  // known to the other instance
  EXPECT_EQ(check(b, "b", first), "false");

  const std::string second = sign_in(b, "trader", "s3cret");
  ASSERT_EQ(second.size(), 32u);
  EXPECT_NE(first, second);
  EXPECT_EQ(check(a, "trader", first), "false");  // ended by the sign-in on b
  EXPECT_EQ(check(a, "trader", second), "true");

  EXPECT_EQ(sign_in(a, "trader", "wrong"), "");
  EXPECT_EQ(sign_in(b, "nobody", "s3cret"), "");
  EXPECT_EQ(check(b, "trader", second), "true");  // refused sign-ins end nothing

  // A user added while the instances run signs in at once; a user removed
  // loses the session at once.
  add_users({{"late", "later"}});
  const std::string late = sign_in(b, "late", "later");
  ASSERT_FALSE(late.empty());
  auto d = open_db();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->users().remove("late"), store_answer::yes);
  EXPECT_EQ(d->users().remove("late"), store_answer::no);
  EXPECT_EQ(check(a, "late", late), "false");
  EXPECT_EQ(sign_in(a, "late", "later"), "");
}

TEST_P(database_test, reports_from_both_instances_land_once_within_one_shared_bound) {
  report_bounds bounds;
  bounds.per_address_per_day = 7;
  const int ports[] = {start_instance(bounds), start_instance(bounds)};
  // Five from each, sent in turn: the first seven are kept, all are "ok".
  for (int i = 0; i < 10; ++i) {
    const answer a = get(ports[i % 2], "/mytarsel/info_post.php?mac=m" + std::to_string(i) +
                                            "&type=install&pass=never-kept");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "ok");
  }
  const auto rows = query("SELECT fields, remote, type FROM reports ORDER BY id");
  ASSERT_EQ(rows.size(), 7u);
  std::set<std::string> macs;
  for (const sql_row& r : rows) {
    const auto fields = nlohmann::json::parse(r[0]);
    EXPECT_FALSE(fields.contains("pass")) << r[0];
    macs.insert(fields["mac"].get<std::string>());
    EXPECT_EQ(r[1], "127.0.0.1");
    EXPECT_EQ(r[2], "install");
  }
  EXPECT_EQ(macs, (std::set<std::string>{"m0", "m1", "m2", "m3", "m4", "m5", "m6"}));
  const auto counted = query("SELECT kept FROM report_counts WHERE remote = $1", {"127.0.0.1"});
  ASSERT_EQ(counted.size(), 1u);
  EXPECT_EQ(counted[0][0], "7");
}

TEST_P(database_test, the_report_store_counts_per_day_and_prunes_past_the_retention) {
  auto d = open_db();
  ASSERT_TRUE(d);
  sql_report_store& store = d->reports();
  const std::int64_t day = 20000 * 86400;  // a UTC midnight
  auto report = [](std::int64_t time, const char* remote) {
    stored_report r;
    r.time = time;
    r.remote = remote;
    r.fields = {{"type", "login"}, {"username", "\xd5\xc5\xc8\xfd"}};  // GBK
    return r;
  };
  struct step {
    std::int64_t time;
    const char* remote;
    report_outcome outcome;
  } steps[] = {
      {day + 10, "10.0.0.1", report_outcome::kept},      {day + 20, "10.0.0.1", report_outcome::kept},
      {day + 86399, "10.0.0.1", report_outcome::over_bound}, {day + 30, "10.0.0.2", report_outcome::kept},
      {day + 86400, "10.0.0.1", report_outcome::kept},   // the next day counts afresh
  };
  for (const step& s : steps) EXPECT_EQ(store.add_within_bound(report(s.time, s.remote), 2), s.outcome) << s.time;
  std::map<std::string, std::size_t> counts;
  ASSERT_TRUE(store.count_since(day, &counts));
  EXPECT_EQ(counts, (std::map<std::string, std::size_t>{{"10.0.0.1", 3}, {"10.0.0.2", 1}}));
  EXPECT_EQ(query("SELECT fields FROM reports WHERE remote = $1", {"10.0.0.2"})[0][0],
            "{\"type\":\"login\",\"username\":\"" + test_support::utf8(u8"张三") + "\"}");

  ASSERT_TRUE(store.remove_before(day + 86400));
  ASSERT_TRUE(store.count_since(0, &counts));
  EXPECT_EQ(counts, (std::map<std::string, std::size_t>{{"10.0.0.1", 1}}));
  EXPECT_EQ(query("SELECT day FROM report_counts").size(), 1u);  // the earlier day's counts went with it
}

TEST_P(database_test, a_database_that_does_not_answer_gets_503_and_never_a_false) {
  add_users({{"trader", "s3cret"}});
  const int port = start_instance();
  const std::string session = sign_in(port, "trader", "s3cret");
  ASSERT_FALSE(session.empty());

  // PostgreSQL stopped; the SQLite file taken away (a disk unmounted).
  const std::string away = dir / "away.db";
  if (GetParam() == backend::postgresql)
    ASSERT_TRUE(cluster().stop()) << cluster().error();
  else
    ASSERT_EQ(std::rename(db.file.c_str(), away.c_str()), 0);
  for (const std::string& target : {check_target("trader", session), sign_in_target("trader", "s3cret"),
                                    std::string("/mytarsel/info_post.php?type=login&username=trader")}) {
    const answer a = get(port, target);
    EXPECT_EQ(a.status, 503) << target;
    EXPECT_EQ(a.body.find("false"), std::string::npos) << a.body;
  }
  // The clients' own download (the session watchdog's) gets nothing it
  // could read as a refusal.
  const std::string reply = dir / "reply.txt";
  EXPECT_FALSE(http_get_to_file("http://127.0.0.1:" + std::to_string(port) + check_target("trader", session), reply));
  EXPECT_EQ(dir.read("reply.txt").find("false"), std::string::npos);

  EXPECT_FALSE(test_support::scratch_dir::exists_at(db.file));  // no empty database made in its place
  if (GetParam() == backend::postgresql)
    ASSERT_TRUE(cluster().start()) << cluster().error();
  else
    ASSERT_EQ(std::rename(away.c_str(), db.file.c_str()), 0);
  EXPECT_EQ(check(port, "trader", session), "true");  // the same session, once the database answers
  EXPECT_EQ(check(port, "trader", "0"), "false");
}

TEST_P(database_test, the_database_holds_no_session_a_client_could_present) {
  add_users({{"trader", "s3cret"}});
  const int port = start_instance();
  const std::string session = sign_in(port, "trader", "s3cret");
  ASSERT_FALSE(session.empty());
  const auto rows = query("SELECT user_name, session_hash FROM sessions");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "trader");
  const std::string stored = rows[0][1];
  EXPECT_EQ(stored.find(session), std::string::npos);
  EXPECT_EQ(check(port, "trader", stored), "false");
  EXPECT_EQ(check(port, "trader", stored.substr(0, 32)), "false");
  EXPECT_EQ(check(port, "trader", session), "true");
  const auto users = query("SELECT salt, digest FROM users WHERE name = $1", {"trader"});
  ASSERT_EQ(users.size(), 1u);
  EXPECT_NE(users[0][1], md5_hex_of("s3cret"));  // the password rule holds in the database too
  if (GetParam() == backend::sqlite) {
    struct stat info {};
    ASSERT_EQ(stat(db.file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string bytes = dir.read("vendor.db") + dir.read("vendor.db-wal");
    EXPECT_EQ(bytes.find(session), std::string::npos);
  }
}

TEST_P(database_test, a_database_of_the_previous_version_is_migrated) {
  // The tables as version 1 made them, with a user and two of today's reports.
  const bool pg = GetParam() == backend::postgresql;
  const std::string id = pg ? "id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY" : "id INTEGER PRIMARY KEY";
  user_entry e;
  ASSERT_TRUE(make_user_entry("trader", md5_hex_of("s3cret"), &e));
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  {
    std::string error;
    std::unique_ptr<sql_connection> c;
    if (pg)
      c = postgres_connection::open(db.url, 2000, &error);
    else
      c = sqlite_connection::open(db.file, 2000, true, &error);
    ASSERT_TRUE(c) << error;
    for (const std::string& statement :
         {std::string("CREATE TABLE tarsel_schema (version INTEGER NOT NULL)"),
          std::string("INSERT INTO tarsel_schema (version) VALUES (1)"),
          std::string("CREATE TABLE users (name TEXT PRIMARY KEY, scheme TEXT NOT NULL, iterations INTEGER NOT NULL,"
                      " salt TEXT NOT NULL, digest TEXT NOT NULL)"),
          std::string("CREATE TABLE sessions (user_name TEXT PRIMARY KEY, session_hash TEXT NOT NULL,"
                      " created BIGINT NOT NULL)"),
          "CREATE TABLE reports (" + id +
              ", time BIGINT NOT NULL, remote TEXT NOT NULL, type TEXT NOT NULL, fields TEXT NOT NULL)",
          std::string("CREATE INDEX reports_by_time ON reports (time)")})
      ASSERT_TRUE(c->run(statement)) << c->error();
    ASSERT_TRUE(c->run("INSERT INTO users (name, scheme, iterations, salt, digest) VALUES ($1, $2, $3, $4, $5)",
                       {"trader", user_digest_scheme(), std::int64_t{e.iterations}, hex_of(e.salt),
                        hex_of(e.digest)}));
    for (int i = 0; i < 2; ++i)
      ASSERT_TRUE(c->run("INSERT INTO reports (time, remote, type, fields) VALUES ($1, $2, $3, $4)",
                         {now, "127.0.0.1", "login", "{\"type\":\"login\"}"}));
    int version = 0;
    ASSERT_TRUE(vendor_schema_version_of(*c, &version, &error)) << error;
    EXPECT_EQ(version, 1);
  }

  report_bounds bounds;
  bounds.per_address_per_day = 3;
  const int port = start_instance(bounds);
  ASSERT_GT(port, 0);
  EXPECT_EQ(query("SELECT version FROM tarsel_schema")[0][0], std::to_string(vendor_schema_version));
  EXPECT_FALSE(sign_in(port, "trader", "s3cret").empty());
  // The two reports kept before count towards today's bound of three.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(get(port, "/mytarsel/info_post.php?type=logout").body, "ok");
  EXPECT_EQ(query("SELECT count(*) FROM reports")[0][0], "3");

  // A database of a version this program does not know is refused.
  instances.back()->stop();
  query("UPDATE tarsel_schema SET version = 99");
  std::string error;
  EXPECT_FALSE(vendor_database::open(db, 1, &error));
  EXPECT_NE(error.find("newer"), std::string::npos) << error;
}

// 50 clients on 2 instances (PostgreSQL) or 1 (SQLite), each signing in,
// checking its session, downloading, reporting and signing in again on
// another instance. Prints requests per second and p50/p99 latency per
// instance; asserts only what must hold: no report lost or doubled, every
// session rule kept.
TEST_P(database_test, load_of_fifty_clients) {
  constexpr int client_count = 50;
  const int instance_count = GetParam() == backend::postgresql ? 2 : 1;
  std::vector<std::pair<std::string, std::string>> users;
  for (int c = 0; c < client_count; ++c) users.emplace_back("user" + std::to_string(c), "pw" + std::to_string(c));
  add_users(users);
  std::vector<int> ports;
  for (int i = 0; i < instance_count; ++i) ports.push_back(start_instance());
  const std::string file = dir.read("root/data/tl.db");

  struct sample {
    int instance;
    double ms;
  };
  std::mutex samples_lock;
  std::vector<sample> samples;
  std::atomic<int> broken_rules{0};
  std::vector<std::string> problems(client_count);
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < client_count; ++c)
    threads.emplace_back([&, c] {
      std::vector<sample> mine;
      auto timed = [&](int instance, const std::string& target, const httplib::Headers& headers = {}) {
        httplib::Client client("127.0.0.1", ports[static_cast<std::size_t>(instance)]);
        client.set_read_timeout(60, 0);
        const auto t0 = std::chrono::steady_clock::now();
        auto res = client.Get(target, headers);
        mine.push_back({instance, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                                      .count()});
        return res ? answer{res->status, res->body} : answer{};
      };
      auto rule = [&](bool holds, const std::string& what) {
        if (!holds) {
          ++broken_rules;
          problems[static_cast<std::size_t>(c)] += what + "; ";
        }
      };
      const std::string user = users[static_cast<std::size_t>(c)].first;
      const std::string password = users[static_cast<std::size_t>(c)].second;
      const int home = c % instance_count;
      const int other = (c + 1) % instance_count;
      const answer in = timed(home, sign_in_target(user, password));
      const std::string session = ini_value(in.body, "session");
      rule(in.status == 200 && session.size() == 32, "first sign-in");
      for (int i = 0; i < 3; ++i) rule(timed(i % 2 ? other : home, check_target(user, session)).body == "true",
                                       "session current");
      rule(timed(other, "/data/tl.db").body == file, "whole file");
      rule(timed(home, "/data/tl.db", {{"Range", "bytes=0-18"}}).body == file.substr(0, 19), "range");
      for (int r = 0; r < 2; ++r)
        rule(timed(r ? other : home, "/mytarsel/info_post.php?type=login&mac=c" + std::to_string(c) + "r" +
                                         std::to_string(r))
                     .body == "ok",
             "report");
      const answer again = timed(other, sign_in_target(user, password));
      const std::string newer = ini_value(again.body, "session");
      rule(newer.size() == 32 && newer != session, "second sign-in");
      rule(timed(home, check_target(user, session)).body == "false", "earlier session ended");
      rule(timed(home, check_target(user, newer)).body == "true", "newer session current");
      std::lock_guard<std::mutex> hold(samples_lock);
      samples.insert(samples.end(), mine.begin(), mine.end());
    });
  for (auto& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  EXPECT_EQ(broken_rules.load(), 0);
  for (int c = 0; c < client_count; ++c) EXPECT_EQ(problems[static_cast<std::size_t>(c)], "") << "client " << c;
  const auto rows = query("SELECT fields FROM reports");
  std::set<std::string> macs;
  for (const sql_row& r : rows) macs.insert(nlohmann::json::parse(r[0])["mac"].get<std::string>());
  EXPECT_EQ(rows.size(), std::size_t{client_count} * 2);  // none lost, none doubled
  EXPECT_EQ(macs.size(), std::size_t{client_count} * 2);
  EXPECT_EQ(query("SELECT count(*) FROM sessions")[0][0], std::to_string(client_count));

  for (int i = 0; i < instance_count; ++i) {
    std::vector<double> ms;
    for (const sample& s : samples)
      if (s.instance == i) ms.push_back(s.ms);
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) continue;
    std::printf("load (%s) instance %d: %zu requests, %.0f requests/s, p50 %.2f ms, p99 %.2f ms\n",
                name_of({GetParam(), 0}).c_str(), i, ms.size(), static_cast<double>(ms.size()) / seconds,
                ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)]);
  }
}

// The program as an operator runs it: users and reports commands on the
// database of a settings file (PostgreSQL through a libpq service file, so
// that no address with a password stands anywhere), and two serve processes
// on it.
TEST_P(database_test, the_program_manages_users_and_reports_and_two_processes_share_them) {
  const std::string program = test_support::build_program_dir() + "tarsel_vendor";
  std::map<std::string, std::string> env;
  std::string database_section;
  if (GetParam() == backend::postgresql) {
    const std::size_t start = std::string("postgresql:///").size();
    const std::string name = db.url.substr(start, db.url.find('?') - start);
    dir.write("pg_service.conf", "[tarsel]\nhost=" + cluster().socket_dir() + "\nport=" +
                                     std::to_string(cluster().port()) + "\ndbname=" + name + "\nuser=tarsel\n");
    env["PGSERVICEFILE"] = dir / "pg_service.conf";
    database_section = "[database]\nurl=postgresql://?service=tarsel\n";
  } else {
    database_section = "[database]\nfile=vendor.db\n";
  }
  dir.write("vendor.cfg", "[server]\nport=0\nroot=root\nusers=old-users.txt\nreport_log=old-reports.jsonl\n" +
                              database_section);
  users_file old;
  ASSERT_TRUE(old.set_user("old", md5_hex_of("from-file")));
  ASSERT_TRUE(old.set_user("\xd5\xc5\xc8\xfd", md5_hex_of("gbk")));  // a GBK name
  std::string error;
  ASSERT_TRUE(old.save(dir / "old-users.txt", &error)) << error;
  dir.write("old-reports.jsonl", report_json(utc_text_of(std::time(nullptr)), "10.1.1.1", {{"type", "install"}}) +
                                     "\nnot a report\n" +
                                     report_json(utc_text_of(std::time(nullptr)), "10.1.1.2", {{"type", "login"}}) +
                                     "\n");

  auto run = [&](std::vector<std::string> args, const std::string& input = "") {
    test_support::process_options o;
    args.insert(args.end(), {"--config", dir / "vendor.cfg"});
    o.args = args;
    o.input = input;
    for (const auto& [k, v] : env) o.env[k] = v;
    return test_support::run_process(program, o);
  };
  auto added = run({"users", "add", "trader"}, "pass word\n");
  ASSERT_EQ(added.exit_code, 0) << added.err;
  auto imported = run({"users", "import"});
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  EXPECT_NE(imported.out.find("imported 2 users"), std::string::npos) << imported.out;
  EXPECT_EQ(run({"users", "list"}).out, "old\ntrader\n" + test_support::utf8(u8"张三") + "\n");
  EXPECT_EQ(run({"users", "remove", "old"}).exit_code, 0);
  EXPECT_EQ(run({"users", "remove", "old"}).exit_code, 1);
  EXPECT_EQ(run({"users", "add", "x", "--md5"}, "not a digest\n").exit_code, 1);
  auto reports = run({"reports", "import"});
  ASSERT_EQ(reports.exit_code, 0) << reports.err;
  EXPECT_NE(reports.out.find("imported 2 reports"), std::string::npos) << reports.out;
  EXPECT_NE(reports.out.find("1 lines skipped"), std::string::npos) << reports.out;
  EXPECT_EQ(query("SELECT remote, type FROM reports ORDER BY id"),
            (std::vector<sql_row>{{"10.1.1.1", "install"}, {"10.1.1.2", "login"}}));
  EXPECT_EQ(query("SELECT name FROM users WHERE name = $1", {test_support::utf8(u8"张三")}).size(), 1u);

  std::vector<std::unique_ptr<tools_test::running_program>> servers;
  std::vector<int> ports;
  for (int i = 0; i < 2; ++i) {
    servers.push_back(std::make_unique<tools_test::running_program>(
        program, std::vector<std::string>{"serve", "--config", dir / "vendor.cfg"}, env));
    const std::string line = servers.back()->wait_for_line("listening on ");
    ASSERT_FALSE(line.empty()) << servers.back()->output();
    ports.push_back(std::stoi(line.substr(line.find(':', 18) + 1)));
  }
  const std::string first = sign_in(ports[0], "trader", "pass word");
  ASSERT_FALSE(first.empty());
  EXPECT_FALSE(sign_in(ports[1], "\xd5\xc5\xc8\xfd", "gbk").empty());
  const std::string second = sign_in(ports[1], "trader", "pass word");
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(check(ports[0], "trader", first), "false");
  EXPECT_EQ(check(ports[0], "trader", second), "true");
  for (auto& s : servers) EXPECT_EQ(s->stop(), 0);
}

TEST(vendor_database, settings_name_the_database_and_serve_refuses_one_inside_the_root) {
  scratch_dir dir;
  dir.write("a/vendor.cfg", "[server]\nroot=market\n[database]\nfile=keep/vendor.db\n");
  dir.write("b/vendor.cfg", "[database]\nurl=postgresql://db.example/tarsel?service=vendor\n");
  dir.write("c/vendor.cfg", "[database]\nurl=mysql://db.example/tarsel\n");
  vendor_settings a, b, c;
  std::string error;
  ASSERT_TRUE(load_vendor_settings(dir / "a/vendor.cfg", &a, &error)) << error;
  EXPECT_EQ(a.database.file, dir / "a/keep/vendor.db");
  EXPECT_EQ(a.database.url, "");
  ASSERT_TRUE(load_vendor_settings(dir / "b/vendor.cfg", &b, &error)) << error;
  EXPECT_EQ(b.database.url, "postgresql://db.example/tarsel?service=vendor");
  EXPECT_EQ(b.database.file, dir / "b/vendor.db");
  EXPECT_FALSE(load_vendor_settings(dir / "c/vendor.cfg", &c, &error));
  EXPECT_NE(error.find("[database] url"), std::string::npos) << error;

  // The SQLite file (with its -wal beside it) is never one the server serves.
  dir.write("market/data/tl.db", "x");
  vendor_settings s;
  s.port = 0;
  s.root = dir / "market";
  s.request_log_path = dir / "requests.log";
  s.database.file = dir / "market/vendor.db";
  vendor_server inside(s);
  EXPECT_FALSE(inside.start(&error));
  EXPECT_NE(error.find("inside the served root"), std::string::npos) << error;
  EXPECT_FALSE(test_support::scratch_dir::exists_at(dir / "market/vendor.db"));
}

}  // namespace
