// A host for testing one module in this process: the other modules are
// whatever instances the test puts in (recording fakes or real ones), and
// everything the module asks of the host is recorded.
#pragma once

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "module_api/module_api.h"

class fake_host final : public host_interface {
 public:
  // Puts `instance` (not owned) at `index`; null removes it.
  void set_module(unsigned index, super_interface* instance) {
    if (index < MODULE_COUNT) modules_[index] = instance;
  }

  super_interface* get_module(unsigned index) override {
    return index < MODULE_COUNT && index != 0 ? modules_[index] : nullptr;
  }

  int resume_main_thread() override {
    ++resume_calls;
    return 0;
  }

  // Delivers to every module present, 1..6 in order, and records the code.
  int broadcast(int code, int param) override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      broadcasts_.emplace_back(code, param);
    }
    int result = 0;
    for (unsigned i = 1; i < MODULE_COUNT; ++i)
      if (modules_[i]) result = modules_[i]->on_message(code, param);
    return result;
  }

  std::vector<std::pair<int, int>> broadcasts() const {
    std::lock_guard<std::mutex> guard(lock_);
    return broadcasts_;
  }

  std::atomic<int> resume_calls{0};

 private:
  super_interface* modules_[MODULE_COUNT] = {};
  mutable std::mutex lock_;
  std::vector<std::pair<int, int>> broadcasts_;
};
