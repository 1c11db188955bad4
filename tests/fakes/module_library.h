// A real module file loaded into the test process, with its two exports.
#pragma once

#include <string>

#include "module_api/module_api.h"
#include "platform/dynamic_library.h"

class module_library {
 public:
  // Loads `<dir><file>`; `dir` defaults to the build's program directory.
  explicit module_library(const std::string& file, std::string dir = std::string());
  ~module_library();
  module_library(const module_library&) = delete;
  module_library& operator=(const module_library&) = delete;

  bool loaded() const { return open_ && close_; }
  const std::string& error() const { return error_; }
  super_interface* open(host_interface* host) const { return open_(host); }
  void close(super_interface* instance) const { close_(instance); }

 private:
  platform::library* library_ = nullptr;
  open_instance_fn open_ = nullptr;
  close_instance_fn close_ = nullptr;
  std::string error_;
};
