// The download workers: every data file download of a module runs on one
// of its own threads, at most download_worker_count files at once, so that
// a thread that needs a file waits for that file alone and one slow file
// never holds up another (each worker moves one file).
//
// Jobs are named by the file's local path. A job asked for while one of
// the same name waits or runs is not made twice: the caller shares that
// job's answer. Jobs run in the order asked, the urgent ones (callers
// waiting) before the background ones (bring_up_to_date_later).
//
// The workers are made on first use and live until stop_download_workers
// (the module's stop) or the module's unloading. Stopping ends the
// transfers in flight (they fail), fails the jobs still queued and joins
// the workers; jobs asked for afterwards fail at once until
// resume_download_workers (the module's start).
//
// Thread-safe. Nothing is thrown.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

inline constexpr int download_worker_count = 4;

// Runs `job` (named `name`) on a download worker and waits for its answer;
// a call on a download worker runs it there and then. The caller's
// operation deadline (http_operation_scope) goes with the job. False when
// the job failed or the workers were stopped before it ran.
bool run_download(const std::string& name, const std::function<bool()>& job);

// Runs the jobs (name, job) side by side on the workers and waits for all;
// one answer per job, in order. On a download worker they run there, one
// after the other.
std::vector<bool> run_downloads(const std::vector<std::pair<std::string, std::function<bool()>>>& jobs);

// Queues `job` behind every urgent one and returns at once (a file that may
// come later: nobody waits for it).
void run_download_later(const std::string& name, std::function<bool()> job);

// A file on its way: its name (the local path), the body bytes so far and
// the bytes announced (0 unknown).
struct download_in_flight {
  std::string name;
  std::uint64_t received = 0;
  std::uint64_t expected = 0;
};
// The files the workers are moving now.
std::vector<download_in_flight> downloads_in_flight();
// How many jobs wait or run.
int downloads_pending();

// Ends the transfers in flight, fails the queued jobs and joins the workers.
void stop_download_workers();
// Lets jobs run again after stop_download_workers.
void resume_download_workers();
