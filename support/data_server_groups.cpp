#include "support/data_server_groups.h"

#include <mutex>
#include <utility>

namespace {

struct server_groups {
  std::mutex lock;  // guards both lists
  std::vector<std::string> wt;
  std::vector<std::string> dx;
};

server_groups& groups() {
  static server_groups instance;
  return instance;
}

}  // namespace

void set_data_server_groups(std::vector<std::string> wt, std::vector<std::string> dx) {
  server_groups& g = groups();
  std::lock_guard<std::mutex> hold(g.lock);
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
