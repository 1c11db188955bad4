// Settings of the reference vendor server, from an INI-style file written by
// a person (UTF-8), e.g. "vendor.cfg":
//
//   [server]
//   listen=127.0.0.1        address to bind (loopback unless told otherwise)
//   port=8848               0: let the system pick a free port
//   root=market             served tree (holds data/ and the list files)
//   users=users.txt         a users file for "users import" (users_file.h)
//   report_log=reports.jsonl  a report file for "reports import" (report_log.h)
//   reports_per_address_per_day=200  reports kept per sender address and
//                           UTC day; more are answered alike and dropped
//   report_retention_days=90  reports older than this are removed (at
//                           start and with the first report of each day)
//   request_log=            one line per request; empty: standard output
//   request_log_max_bytes=16777216  the request log is rotated to
//                           "<request_log>.1" before it grows past this
//   self_url=               base URL that "self" stands for below; empty:
//                           http://<listen>:<port>/ (127.0.0.1 for a
//                           wildcard listen address)
//   [database]              users, sessions and reports (vendor_database.h)
//   url=                    postgresql://... (a libpq URI; its service and
//                           password files may hold the rest); empty: the
//                           SQLite file below
//   file=vendor.db          the SQLite file, created with mode 0600
//   [wt_host]               the first data server group of webcfg.txt
//   num=1
//   wt_host_1=self          "self" is this server; any other value is copied
//   [dx_host]               the second group, same form
//   num=1
//   dx_host_1=self
//   [version]               the published version of webcfg.txt
//   year=2026
//   sp=1
//   path=                   download address; empty: none is published
//   num=0                   description lines des_1 .. des_<num>
//
// Relative paths are taken relative to the settings file's directory. Every
// key may be left out; the defaults are the values shown (root ".", a group
// of one "self" entry each, version 0 beta 00: never newer than any client).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/http_front.h"
#include "tools/vendor/report_intake.h"
#include "tools/vendor/database_settings.h"

struct version_notice {
  int year = 0;
  int sp = 0;
  std::string path;                       // UTF-8
  std::vector<std::string> descriptions;  // UTF-8, des_1 first
};

struct vendor_settings {
  std::string listen = "127.0.0.1";
  int port = 8848;
  std::string root = ".";
  std::string users_path = "users.txt";
  std::string report_log_path = "reports.jsonl";
  std::string request_log_path;
  std::uint64_t request_log_max_bytes = 16ull << 20;
  report_bounds reports;
  database_settings database;
  std::string self_url;
  std::vector<std::string> wt_hosts{"self"};
  std::vector<std::string> dx_hosts{"self"};
  version_notice version;
  // Deadlines and bounds of the connection front (http_front.h); not read
  // from the settings file. Every file answer larger than one chunk is
  // streamed: twice as many streams as one address may hold connections,
  // so that one address cannot take them all, each holding at most a
  // quarter of a megabyte however slowly its client reads.
  front_limits limits = vendor_front_limits();

  static front_limits vendor_front_limits() {
    front_limits l;
    l.max_streams = 2 * l.max_connections_per_address;
    l.max_stream_backlog = 256 * 1024;
    return l;
  }
};

// The clients read a group's size as one decimal digit.
inline constexpr int max_group_size = 9;

// Fills `out` from the file at `path` (defaults for what it leaves out).
// False, with a reason in `error`, when the file cannot be read or a value
// is out of range (port, a group of more than max_group_size, num not a
// number). `out` is only changed on success.
bool load_vendor_settings(const std::string& path, vendor_settings* out, std::string* error);

// The base URL a "self" entry stands for, given the port actually bound.
std::string self_base_url(const vendor_settings& settings, int bound_port);
