// tarsel_vendor: the reference vendor server (vendor web server and data
// server in one) and the management of its users and reports.
//
//   tarsel_vendor serve [--config FILE] [--database FILE] [--listen ADDR] [--port N]
//                       [--root DIR] [--request-log FILE] [--self-url URL]
//   tarsel_vendor users add NAME [--md5] [--config FILE | --database FILE]
//   tarsel_vendor users remove NAME [--config FILE | --database FILE]
//   tarsel_vendor users list [--config FILE | --database FILE]
//   tarsel_vendor users import [USERS_FILE] [--config FILE | --database FILE]
//   tarsel_vendor reports import [REPORTS_FILE] [--config FILE | --database FILE]
//
// Users, sessions and reports are kept in the database of the settings
// (vendor_database.h): the SQLite file of --database or [database] file=,
// or the PostgreSQL database of [database] url= (only in the settings file
// or libpq's own files, never on the command line, where every local user
// could read a password in it). Every command brings the database's schema
// up to date first.
//
// serve prints "listening on <base URL>" on standard output once it accepts
// connections, then one line per request (or into the request log), and
// runs until SIGINT or SIGTERM. Options given on the command line win over
// the settings file (vendor_settings.h).
//
// users add reads the password (or, with --md5, the MD5 hex of it) as one
// line from standard input, without echo on a terminal; it is never taken
// from the command line, where other users could see it. Names and
// passwords typed in UTF-8 are stored as the clients send them, in GBK.
// users remove also ends the user's session. users import adds the users
// of a users file (users_file.h; default [server] users=) or replaces those
// of the same names, all or none. reports import adds the reports of a file
// of JSON lines (report_log.h; default [server] report_log=), all or none;
// lines that are not reports are counted and skipped.
//
// Exit status: 0 done, 1 failure (reason on standard error), 2 wrong usage.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "support/user_name.h"
#include "tools/vendor/report_log.h"
#include "tools/vendor/users_file.h"
#include "tools/vendor/vendor_database.h"
#include "tools/vendor/vendor_server.h"
#include "tools/vendor/vendor_settings.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: tarsel_vendor serve [--config FILE] [--database FILE] [--listen ADDR] [--port N]\n"
               "                           [--root DIR] [--request-log FILE] [--self-url URL]\n"
               "       tarsel_vendor users add NAME [--md5] [--config FILE | --database FILE]\n"
               "       tarsel_vendor users remove NAME [--config FILE | --database FILE]\n"
               "       tarsel_vendor users list [--config FILE | --database FILE]\n"
               "       tarsel_vendor users import [USERS_FILE] [--config FILE | --database FILE]\n"
               "       tarsel_vendor reports import [REPORTS_FILE] [--config FILE | --database FILE]\n");
  return 2;
}

int fail(const std::string& reason) {
  std::fprintf(stderr, "tarsel_vendor: %s\n", reason.c_str());
  return 1;
}

struct options {
  std::vector<std::string> words;             // arguments that are not options
  std::vector<std::pair<std::string, std::string>> values;  // --name value
  bool md5 = false;
  bool bad = false;

  const std::string* find(const std::string& name) const {
    for (const auto& [n, v] : values)
      if (n == name) return &v;
    return nullptr;
  }
};

options parse(int argc, char** argv, int first) {
  static const char* const with_value[] = {"--config", "--database",    "--listen",  "--port",
                                           "--root",   "--request-log", "--self-url"};
  options o;
  for (int i = first; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--md5") {
      o.md5 = true;
      continue;
    }
    bool known = false;
    for (const char* name : with_value)
      if (a == name) known = true;
    if (known) {
      if (i + 1 >= argc) {
        o.bad = true;
        return o;
      }
      o.values.emplace_back(a, argv[++i]);
    } else if (a == "--users" || a == "--report-log") {
      std::fprintf(stderr,
                   "tarsel_vendor: %s is gone: users and reports live in the database (--database FILE or the\n"
                   "settings' [database]); bring a file in with users import FILE or reports import FILE\n",
                   a.c_str());
      o.bad = true;
      return o;
    } else if (a.size() > 1 && a[0] == '-') {
      o.bad = true;
      return o;
    } else {
      o.words.push_back(a);
    }
  }
  return o;
}

// Settings from --config (when given) and the command-line options.
bool settings_from(const options& o, vendor_settings* s, std::string* error) {
  if (const std::string* config = o.find("--config"))
    if (!load_vendor_settings(*config, s, error)) return false;
  if (const std::string* v = o.find("--listen")) s->listen = *v;
  if (const std::string* v = o.find("--port")) {
    char* end = nullptr;
    long port = std::strtol(v->c_str(), &end, 10);
    if (v->empty() || *end != '\0' || port < 0 || port > 65535) {
      *error = "--port must be a number from 0 to 65535";
      return false;
    }
    s->port = static_cast<int>(port);
  }
  if (const std::string* v = o.find("--root")) s->root = *v;
  if (const std::string* v = o.find("--database")) {
    s->database.file = *v;
    s->database.url.clear();  // the file named here, whatever the settings say
  }
  if (const std::string* v = o.find("--request-log")) s->request_log_path = *v;
  if (const std::string* v = o.find("--self-url")) s->self_url = *v;
  return true;
}

int serve(const vendor_settings& settings) {
  // The signals are taken by sigwait below; every server thread inherits
  // the mask, so none of them is interrupted.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  vendor_server server(settings);
  std::string error;
  if (!server.start(&error)) return fail(error);
  std::printf("listening on %s (root %s, database %s)\n", server.base_url().c_str(), settings.root.c_str(),
              settings.database.url.empty() ? ("SQLite " + settings.database.file).c_str() : "PostgreSQL");
  std::fflush(stdout);
  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  server.stop();
  return 0;
}

// One line from standard input, without echo when it is a terminal.
bool read_secret_line(const char* prompt, std::string* line) {
  const bool terminal = isatty(STDIN_FILENO) == 1;
  termios saved{};
  if (terminal) {
    std::fprintf(stderr, "%s", prompt);
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  const bool got = static_cast<bool>(std::getline(std::cin, *line));
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::fprintf(stderr, "\n");
  }
  if (got && !line->empty() && line->back() == '\r') line->pop_back();
  return got;
}

std::unique_ptr<vendor_database> open_database(const vendor_settings& settings, std::string* error) {
  return vendor_database::open(settings.database, 1, error);
}

int import_users(vendor_database& db, const std::string& path) {
  users_file file;
  std::string error;
  if (!file.load(path, &error)) return fail(error);
  if (!db.users().put(file.entries(), &error)) return fail(error);
  std::printf("imported %zu users from %s\n", file.entries().size(), path.c_str());
  return 0;
}

int users(const options& o) {
  vendor_settings settings;
  std::string error;
  if (!settings_from(o, &settings, &error)) return fail(error);
  if (o.words.empty()) return usage();
  const std::string& action = o.words[0];
  if ((action == "list" && o.words.size() != 1) || (action == "import" && o.words.size() > 2) ||
      ((action == "add" || action == "remove") && o.words.size() != 2) ||
      (action != "list" && action != "import" && action != "add" && action != "remove") ||
      (o.md5 && action != "add"))
    return usage();
  std::unique_ptr<vendor_database> db = open_database(settings, &error);
  if (!db) return fail(error);

  if (action == "list") {
    std::vector<std::string> names;
    if (!db->users().names(&names)) return fail("cannot read the users of the database");
    for (const std::string& name : names) std::printf("%s\n", platform::gbk_to_utf8(name).c_str());
    return 0;
  }
  if (action == "import") return import_users(*db, o.words.size() == 2 ? o.words[1] : settings.users_path);

  const std::string name = platform::utf8_to_gbk(o.words[1]);
  if (!fits_users_file(name)) return fail("not a valid user name: " + o.words[1]);
  if (action == "remove") {
    const store_answer removed = db->users().remove(name);
    if (removed == store_answer::failed) return fail("cannot remove user " + o.words[1]);
    if (removed == store_answer::no) return fail("no user " + o.words[1] + " in the database");
    return 0;
  }
  // The product keeps an account per name in files named after it and signs
  // in no other names.
  if (!is_valid_user_name(name))
    return fail("not a valid user name: " + o.words[1] +
                " (at most 49 GBK bytes, no '/', '\\', control characters, not . or ..)");
  std::string secret;
  if (!read_secret_line(o.md5 ? "MD5 hex of the password: " : "password: ", &secret))
    return fail("no password on standard input");
  const std::string md5 = o.md5 ? secret : md5_hex_of(platform::utf8_to_gbk(secret));
  std::fill(secret.begin(), secret.end(), '\0');
  if (!is_md5_hex(md5)) return fail("not an MD5 hex text (32 hexadecimal digits)");
  user_entry entry;
  if (!make_user_entry(name, md5, &entry)) return fail("cannot add user " + o.words[1]);
  if (!db->users().put({entry}, &error)) return fail(error);
  return 0;
}

int reports(const options& o) {
  vendor_settings settings;
  std::string error;
  if (!settings_from(o, &settings, &error)) return fail(error);
  if (o.words.empty() || o.words[0] != "import" || o.words.size() > 2 || o.md5) return usage();
  const std::string path = o.words.size() == 2 ? o.words[1] : settings.report_log_path;
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot read report file " + path);
  std::vector<report_row> rows;
  std::size_t skipped = 0;
  std::string line;
  while (std::getline(in, line)) {
    report_row row;
    if (read_report_line(line, &row))
      rows.push_back(std::move(row));
    else if (!line.empty())
      ++skipped;
  }
  if (in.bad()) return fail("cannot read report file " + path);
  std::unique_ptr<vendor_database> db = open_database(settings, &error);
  if (!db) return fail(error);
  if (!db->reports().add_rows(rows, &error)) return fail(error);
  std::printf("imported %zu reports from %s (%zu lines skipped)\n", rows.size(), path.c_str(), skipped);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  options o = parse(argc, argv, 2);
  if (o.bad) return usage();
  if (command == "serve") {
    if (!o.words.empty() || o.md5) return usage();
    vendor_settings settings;
    std::string error;
    if (!settings_from(o, &settings, &error)) return fail(error);
    return serve(settings);
  }
  if (command == "users") return users(o);
  if (command == "reports") return reports(o);
  return usage();
}
