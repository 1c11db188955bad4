// The herald instance: the version check and the usage reports behind the
// operation table of herald_interface.
//
// Threads: the report sender (started by start_reports, stopped and joined by
// the destructor) and the auxiliary thread of start_aux_thread (joined by the
// destructor). When the destructor returns no thread runs the module's code,
// so the host may unload the library right after close_instance.
#pragma once

#include <mutex>
#include <string>
#include <thread>

#include "herald/herald_interface.h"
#include "herald/report_queue.h"
#include "herald/report_sender.h"

class herald_instance final : public herald_interface {
 public:
  // `web_server`: base address of the vendor web server, with or without
  // its closing "/";
  // `machine_id`: see machine_identifier(); `interval_ms`: the sender's pause
  // (the module uses 1,000 ms); `deliver`: how one report is made.
  herald_instance(std::string web_server, std::string machine_id, unsigned interval_ms,
                  report_sender::deliver_fn deliver = deliver_report);
  ~herald_instance() override;

  // Starts the report sender; false when its thread could not be created.
  bool start_reports();

  void report_install() override;
  void report_uninstall() override;
  void report_login(const char* user_name) override;
  void report_user_action(const char* user_name, int run_mode, const char* date_text) override;
  // Reads the installed version on first use (a broken installation ends the
  // process the orderly way, after the sender has been stopped); skipped with
  // "debug.txt" in the working directory; a newer published release is
  // announced, its download address opened, and the process ended at once.
  bool run_version_check(const char* path) override;
  void* start_aux_thread() override;
  void report_logout(const char* user_name) override;

  // The reports waiting to be sent (tests look at it).
  const report_queue& queue() const { return queue_; }

 private:
  std::string web_server_;
  std::string machine_id_;
  report_queue queue_;
  report_sender sender_;  // after queue_: stopped before the queue goes

  std::mutex aux_lock_;  // guards aux_thread_
  std::thread aux_thread_;
};
