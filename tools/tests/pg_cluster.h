// A throwaway PostgreSQL cluster for the length of a test run, made with
// Debian's initdb and pg_ctl in a fresh folder under /tmp, listening only on
// a Unix socket in that folder (no TCP port, no system service). Run as
// root, the cluster's programs run as the existing unprivileged user
// "nobody" in a folder it owns; no user is added to the machine.
//
//   pg_cluster cluster;                 // initdb + start; see ok()/error()
//   std::string url = cluster.new_database();   // a fresh, empty database
//   cluster.stop(); cluster.start();    // the server away and back
//
// The cluster trusts local connections of its one role "tarsel". The
// destructor stops the server and removes the folder. Not thread-safe.
#pragma once

#include <string>
#include <vector>

namespace tools_test {

class pg_cluster {
 public:
  pg_cluster();
  ~pg_cluster();
  pg_cluster(const pg_cluster&) = delete;
  pg_cluster& operator=(const pg_cluster&) = delete;

  // Whether the server runs; otherwise why not.
  bool ok() const { return running_; }
  const std::string& error() const { return error_; }

  // A fresh database (createdb); its postgresql:// address, empty on failure.
  std::string new_database();
  // The address of database `name`.
  std::string url(const std::string& name) const;
  // The socket folder and the port, for a libpq service file.
  const std::string& socket_dir() const { return dir_; }
  int port() const { return port_; }

  // Stops the server (fast shutdown: sessions are cut) / starts it again.
  bool stop();
  bool start();

 private:
  // Runs program `name` of the server's bin folder with `args` as the
  // cluster's user and waits for it; false (with its output in error_)
  // when it fails.
  bool run(const std::string& name, const std::vector<std::string>& args);

  std::string bin_;  // ending with '/'
  std::string dir_;  // the cluster folder; the data in dir_/data, the socket in dir_
  int port_ = 5432;
  int uid_ = -1, gid_ = -1;  // the user to run as (root only)
  bool running_ = false;
  int next_database_ = 0;
  std::string error_;
};

}  // namespace tools_test
