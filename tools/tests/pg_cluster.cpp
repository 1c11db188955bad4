#include "tools/tests/pg_cluster.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tools_test {

namespace {

// The newest server's programs of Debian's postgresql packages.
std::string server_bin_dir() {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec))
    if (std::filesystem::exists(entry.path() / "bin/initdb")) found.push_back(entry.path() / "bin/");
  std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;  // "9.6" < "15"
  });
  return found.empty() ? std::string() : found.back();
}

}  // namespace

pg_cluster::pg_cluster() {
  bin_ = server_bin_dir();
  if (bin_.empty()) {
    error_ = "no PostgreSQL server programs under /usr/lib/postgresql (scripts/setup installs them)";
    return;
  }
  char pattern[] = "/tmp/tarsel-pg-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    error_ = "cannot make a folder for the cluster";
    return;
  }
  dir_ = pattern;
  if (geteuid() == 0) {
    // PostgreSQL refuses to run as root: the existing "nobody" runs it.
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr || chown(dir_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
      error_ = "cannot give the cluster folder to the user nobody";
      return;
    }
    uid_ = static_cast<int>(nobody->pw_uid);
    gid_ = static_cast<int>(nobody->pw_gid);
  }
  if (!run("initdb", {"-D", dir_ + "/data", "-U", "tarsel", "--auth=trust", "-E", "UTF8", "--no-locale",
                      "--no-sync", "--no-instructions"}))
    return;
  start();
}

pg_cluster::~pg_cluster() {
  if (running_) stop();
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

bool pg_cluster::run(const std::string& name, const std::vector<std::string>& args) {
  const std::string log = dir_ + "/" + name + ".log";
  std::vector<std::string> argv_text{bin_ + name};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  const pid_t pid = fork();
  if (pid < 0) {
    error_ = "cannot start " + name;
    return false;
  }
  if (pid == 0) {
    if (gid_ >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(gid_)) != 0 ||
                      setuid(static_cast<uid_t>(uid_)) != 0))
      _exit(126);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out < 0 || in < 0 || chdir(dir_.c_str()) != 0) _exit(125);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  error_ = name + " failed (status " + std::to_string(status) + "): " + text.str();
  return false;
}

bool pg_cluster::start() {
  // No TCP at all; the socket lives in the cluster's own folder. fsync off:
  // a test cluster never outlives a crash.
  const std::string options = "-c listen_addresses='' -k " + dir_ + " -p " + std::to_string(port_) +
                              " -c fsync=off -c full_page_writes=off -c max_connections=80"
                              " -c shared_buffers=16MB";
  running_ = run("pg_ctl", {"-D", dir_ + "/data", "-l", dir_ + "/server.log", "-w", "-t", "120", "-o", options,
                            "start"});
  return running_;
}

bool pg_cluster::stop() {
  const bool stopped = run("pg_ctl", {"-D", dir_ + "/data", "-m", "fast", "-w", "-t", "120", "stop"});
  if (stopped) running_ = false;
  return stopped;
}

std::string pg_cluster::url(const std::string& name) const {
  return "postgresql:///" + name + "?host=" + dir_ + "&port=" + std::to_string(port_) + "&user=tarsel";
}

std::string pg_cluster::new_database() {
  const std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(++next_database_);
  if (!run("createdb", {"-h", dir_, "-p", std::to_string(port_), "-U", "tarsel", name})) return {};
  return url(name);
}

}  // namespace tools_test
