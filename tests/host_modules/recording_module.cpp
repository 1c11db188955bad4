// A test module for the host: records what the host does to it, one line
// per event, in the file named by REC_LOG. Built once per module index
// (MODULE_INDEX). Behaviour switches, all optional:
//   REC_NULL_INSTANCE=<i>  module i's open_instance answers null
//   REC_THROW=<i>          module i's open_instance throws
//   REC_RESUME=start       module 6 calls resume_main_thread inside MSG_START
//   REC_RESUME=thread      (default) module 6 broadcasts 0x6000099 from a thread of
//                          its own, then calls resume_main_thread from it
// Lines: "open <i> sees <indices get_module answered non-null for, 0..8>",
//        "msg <i> <code> <thread tag>", "broadcast-thread <tag>", "close <i>".
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "module_api/module_api.h"

#ifndef MODULE_INDEX
#error MODULE_INDEX must be defined
#endif

namespace {

void record(const std::string& line) {
  const char* path = std::getenv("REC_LOG");
  if (!path) return;
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::string text = line + "\n";
  ssize_t ignored = write(fd, text.data(), text.size());  // one write: lines stay whole
  (void)ignored;
  close(fd);
}

bool env_is(const char* name, const std::string& value) {
  const char* v = std::getenv(name);
  return v && value == v;
}

std::string thread_tag() { return std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())); }

class recording_instance final : public super_interface {
 public:
  explicit recording_instance(host_interface* host) : host_(host) {}
  ~recording_instance() override {
    if (worker_.joinable()) worker_.join();
  }

  int on_message(int code, int) override {
    record("msg " + std::to_string(MODULE_INDEX) + " " + std::to_string(code) + " " + thread_tag());
    if (MODULE_INDEX == 6 && code == MSG_START) {
      if (env_is("REC_RESUME", "start")) {
        host_->resume_main_thread();
      } else {
        worker_ = std::thread([this] {
          record("broadcast-thread " + thread_tag());
          host_->broadcast(0x6000099, 0);
          host_->resume_main_thread();
        });
      }
    }
    return MODULE_INDEX;
  }

 private:
  host_interface* host_;
  std::thread worker_;
};

}  // namespace

TARSEL_MODULE_EXPORT super_interface* open_instance(host_interface* host) {
  std::string seen;
  for (unsigned i = 0; i <= 8; ++i)
    if (host->get_module(i)) seen += " " + std::to_string(i);
  record("open " + std::to_string(MODULE_INDEX) + " sees" + seen);
  if (env_is("REC_NULL_INSTANCE", std::to_string(MODULE_INDEX))) return nullptr;
  if (env_is("REC_THROW", std::to_string(MODULE_INDEX))) throw std::runtime_error("cannot create");
  return new recording_instance(host);
}

TARSEL_MODULE_EXPORT void close_instance(super_interface* instance) {
  record("close " + std::to_string(MODULE_INDEX) + (instance ? "" : " null"));
  delete instance;
}
