// tarsel_vendor: the reference vendor server (vendor web server and data
// server in one) and the management of its users file.
//
//   tarsel_vendor serve [--config FILE] [--listen ADDR] [--port N] [--root DIR]
//                       [--users FILE] [--report-log FILE] [--request-log FILE]
//                       [--self-url URL]
//   tarsel_vendor users add NAME [--md5] [--config FILE | --users FILE]
//   tarsel_vendor users remove NAME [--config FILE | --users FILE]
//   tarsel_vendor users list [--config FILE | --users FILE]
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
//
// Exit status: 0 done, 1 failure (reason on standard error), 2 wrong usage.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "support/user_name.h"
#include "tools/vendor/users_file.h"
#include "tools/vendor/vendor_server.h"
#include "tools/vendor/vendor_settings.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: tarsel_vendor serve [--config FILE] [--listen ADDR] [--port N] [--root DIR]\n"
               "                           [--users FILE] [--report-log FILE] [--request-log FILE]\n"
               "                           [--self-url URL]\n"
               "       tarsel_vendor users add NAME [--md5] [--config FILE | --users FILE]\n"
               "       tarsel_vendor users remove NAME [--config FILE | --users FILE]\n"
               "       tarsel_vendor users list [--config FILE | --users FILE]\n");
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
  static const char* const with_value[] = {"--config",     "--listen",      "--port",     "--root", "--users",
                                           "--report-log", "--request-log", "--self-url"};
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
  if (const std::string* v = o.find("--users")) s->users_path = *v;
  if (const std::string* v = o.find("--report-log")) s->report_log_path = *v;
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
  std::printf("listening on %s (root %s)\n", server.base_url().c_str(), settings.root.c_str());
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

int users(const options& o) {
  vendor_settings settings;
  std::string error;
  if (!settings_from(o, &settings, &error)) return fail(error);
  const std::string& path = settings.users_path;
  if (o.words.empty()) return usage();
  const std::string& action = o.words[0];
  users_file file;
  if (!file.load(path, &error)) return fail(error);

  if (action == "list" && o.words.size() == 1) {
    for (const std::string& name : file.names()) std::printf("%s\n", platform::gbk_to_utf8(name).c_str());
    return 0;
  }
  if (o.words.size() != 2) return usage();
  const std::string name = platform::utf8_to_gbk(o.words[1]);
  if (!fits_users_file(name)) return fail("not a valid user name: " + o.words[1]);

  if (action == "remove") {
    if (!file.remove_user(name)) return fail("no user " + o.words[1] + " in " + path);
    if (!file.save(path, &error)) return fail(error);
    return 0;
  }
  if (action != "add") return usage();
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
  if (!file.set_user(name, md5)) return fail("cannot add user " + o.words[1]);
  if (!file.save(path, &error)) return fail(error);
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
  return usage();
}
