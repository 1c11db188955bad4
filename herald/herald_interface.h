// The herald module's operation table (module 1): version check and usage
// reports. It calls no other module.
#pragma once

#include "module_api/module_api.h"

class herald_interface : public super_interface {
 public:
  // slot 0: destructor (frees nothing); slot 1: on_message (answers 0).
  // slot 2: queues the install report.
  virtual void report_install() = 0;
  // slot 3: queues the uninstall report.
  virtual void report_uninstall() = 0;
  // slot 4: queues the sign-in report.
  virtual void report_login(const char* user_name) = 0;
  // slot 5: queues the run-mode report unless equal to the previous one.
  virtual void report_user_action(const char* user_name, int run_mode, const char* date_text) = 0;
  // slot 6: the version check against the server configuration file at
  // `path`; answers 1 when it returns at all (it may end the process).
  virtual bool run_version_check(const char* path) = 0;
  // slot 7: starts, on the first call, a thread that ends at once; every
  // call answers the same opaque handle of it.
  virtual void* start_aux_thread() = 0;
  // slot 8: queues the sign-out report.
  virtual void report_logout(const char* user_name) = 0;
};
