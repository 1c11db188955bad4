// The host object: loads the six modules, hands each the host interface,
// starts them, sleeps while they run, then stops and unloads them.
#pragma once

#include <string>

#include "module_api/module_api.h"
#include "platform/dynamic_library.h"
#include "platform/main_thread_wait.h"

class module_host final : public host_interface {
 public:
  // `program_dir` ends with '/'; module files are looked up there.
  explicit module_host(std::string program_dir);
  ~module_host() override;

  super_interface* get_module(unsigned index) override;
  int resume_main_thread() override;
  int broadcast(int code, int param) override;

  // Loads modules 1..6 in order, calling open_instance right after each
  // load. On the first failure shows its one message, unloads what was
  // loaded (6 down to 1) and answers false.
  bool load_all();
  // MSG_START to modules 3..6.
  void start_all();
  // Sleeps until resume_main_thread (which may already have been called).
  void wait_for_resume();
  // MSG_STOP to modules 3..6 that have an instance.
  void stop_all();
  // close_instance and unload, 6 down to 1. Safe to repeat.
  void unload_all();

  // The whole life: load, start, wait, stop, unload. Answers the exit
  // code, which is 0 on every path.
  int run();

 private:
  struct entry {
    platform::library* library = nullptr;
    super_interface* instance = nullptr;
  };

  bool load_one(unsigned index);
  void send_direct(int code);

  std::string program_dir_;
  entry modules_[MODULE_COUNT];  // written only before MSG_START and after MSG_STOP
  platform::main_thread_wait main_wait_;
};
