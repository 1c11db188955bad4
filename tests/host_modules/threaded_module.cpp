// A test module that keeps a worker thread busy from MSG_START until
// close_instance, which stops and joins it. Module 6 (the instance that
// get_module(6) answers) asks the host to end the program from its worker
// after a few rounds, while all workers keep working.
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "module_api/module_api.h"

namespace {

class threaded_instance final : public super_interface {
 public:
  explicit threaded_instance(host_interface* host) : host_(host) {}
  ~threaded_instance() override {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
  }

  int on_message(int code, int) override {
    if (code == MSG_START) {
      bool last = host_->get_module(MODULE_GUI) == this;
      worker_ = std::thread([this, last] { work(last); });
    }
    return 0;
  }

 private:
  void work(bool resumes) {
    std::vector<std::unique_ptr<int>> scratch;
    for (unsigned round = 0; !stop_; ++round) {
      scratch.push_back(std::make_unique<int>(static_cast<int>(round)));  // touches the heap while unloading
      if (scratch.size() > 64) scratch.clear();
      if (resumes && round == 50) host_->resume_main_thread();
      std::this_thread::yield();
    }
  }

  host_interface* host_;
  std::atomic<bool> stop_{false};
  std::thread worker_;
};

}  // namespace

TARSEL_MODULE_EXPORT super_interface* open_instance(host_interface* host) { return new threaded_instance(host); }

TARSEL_MODULE_EXPORT void close_instance(super_interface* instance) { delete instance; }
