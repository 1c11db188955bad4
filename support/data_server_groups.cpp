/*
 * Holds two server lists and a set of failed base URLs in one shared object; each public function
 * gets it from groups() and keeps its mutex until it returns.
 */
#include "support/data_server_groups.h"

#include <mutex>
#include <set>
#include <utility>

namespace {

struct server_groups {
  std::mutex lock;  // guards both lists and the failed set
  std::vector<std::string> wt;
  std::vector<std::string> dx;
  std::set<std::string> failed;  // base URLs whose latest request failed
};

// Built on the first call, so even code running during static initialisation finds a constructed
// object.
server_groups& groups() {
  static server_groups instance;
  return instance;
}

}  // namespace

void set_data_server_groups(std::vector<std::string> wt, std::vector<std::string> dx) {
  server_groups& g = groups();
  std::lock_guard<std::mutex> hold(g.lock);
  // The failed set is not cleared, so a URL kept across the change keeps its mark.
  g.wt = std::move(wt);
  g.dx = std::move(dx);
}

std::vector<std::string> wt_hosts() {
  server_groups& g = groups();
  std::lock_guard<std::mutex> hold(g.lock);
  return g.wt;
}

std::vector<std::string> dx_hosts() {
  server_groups& g = groups();
  std::lock_guard<std::mutex> hold(g.lock);
  return g.dx;
}

void note_data_server_answer(const std::string& base, bool answered) {
  server_groups& g = groups();
  std::lock_guard<std::mutex> hold(g.lock);
  // Repeats are harmless: a second failure adds no entry.
  if (answered)
    g.failed.erase(base);
  else
    g.failed.insert(base);
}

bool data_server_failed_last(const std::string& base) {
  server_groups& g = groups();
  std::lock_guard<std::mutex> hold(g.lock);
  return g.failed.count(base) != 0;
}
