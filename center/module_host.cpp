#include "center/module_host.h"

#include <utility>

#include "platform/debug_trace.h"
#include "platform/message_box.h"

module_host::module_host(std::string program_dir) : program_dir_(std::move(program_dir)) {}

module_host::~module_host() { unload_all(); }

super_interface* module_host::get_module(unsigned index) {
  if (index >= MODULE_COUNT) return nullptr;
  return modules_[index].instance;
}

int module_host::resume_main_thread() { return main_wait_.resume(); }

int module_host::broadcast(int code, int param) {
  // Only used while all six instances exist; like the operating system's
  // host, this does not check for missing ones.
  int result = 0;
  for (unsigned i = 1; i < MODULE_COUNT; ++i) result = modules_[i].instance->on_message(code, param);
  return result;
}

bool module_host::load_one(unsigned index) {
  const std::string name = module_file_names[index];
  platform::library* lib = platform::load_library(program_dir_ + name);
  if (!lib) {
    const std::string text = "Failed to load " + name + "!";
    platform::show_message("Error", text.c_str(), platform::MB_OK);
    return false;
  }
  std::string failure;
  auto open = reinterpret_cast<open_instance_fn>(platform::find_symbol(lib, open_instance_export));
  super_interface* instance = nullptr;
  if (!open) {
    failure = "Failed to address the open_interface of" + name + "!";
  } else {
    try {
      instance = open(this);
    } catch (...) {
      instance = nullptr;  // a throwing module is one that could not be created
    }
    if (!instance) failure = "Failed to create an instance of " + name + "!";
  }
  if (!failure.empty()) {
    platform::show_message("Error", failure.c_str(), platform::MB_OK | platform::MB_ICONERROR);
    platform::free_library(lib);  // never stored
    return false;
  }
  modules_[index].library = lib;
  modules_[index].instance = instance;
  platform::debug_trace("[center] opened %s", name.c_str());
  return true;
}

bool module_host::load_all() {
  for (unsigned i = 1; i < MODULE_COUNT; ++i) {
    if (!load_one(i)) {
      unload_all();
      return false;
    }
  }
  return true;
}

void module_host::send_direct(int code) {
  for (unsigned i = MODULE_DATABASE; i < MODULE_COUNT; ++i) {
    if (!modules_[i].instance) continue;
    try {
      modules_[i].instance->on_message(code, 0);
    } catch (...) {
      // A module that throws out of on_message broke the contract; the
      // others still get the message.
    }
  }
}

void module_host::start_all() {
  platform::debug_trace("[center] start");
  send_direct(MSG_START);
}

void module_host::wait_for_resume() { main_wait_.wait(); }

void module_host::stop_all() {
  platform::debug_trace("[center] stop");
  send_direct(MSG_STOP);
}

void module_host::unload_all() {
  for (unsigned i = MODULE_COUNT - 1; i >= 1; --i) {
    entry& e = modules_[i];
    if (!e.library) continue;
    if (auto close = reinterpret_cast<close_instance_fn>(platform::find_symbol(e.library, close_instance_export))) {
      try {
        close(e.instance);
      } catch (...) {
      }
    }
    platform::free_library(e.library);
    e = entry{};
    platform::debug_trace("[center] closed %s", module_file_names[i]);
  }
}

int module_host::run() {
  if (!load_all()) return 0;
  start_all();
  wait_for_resume();
  stop_all();
  unload_all();
  return 0;
}
