#include "support/download_workers.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "support/http_fetcher.h"

namespace {

struct download_job {
  std::string name;
  std::function<bool()> run;
  std::uint64_t deadline_ms = 0;  // the asker's operation deadline; 0 none
  bool started = false;
  bool done = false;
  bool result = false;
  http_transfer_watch watch;  // read by downloads_in_flight while it runs
};

thread_local bool t_on_worker = false;

class download_pool {
 public:
  ~download_pool() { stop(); }

  std::shared_ptr<download_job> ask(const std::string& name, std::function<bool()> run, bool urgent) {
    std::lock_guard<std::mutex> hold(lock_);
    if (stopping_) {  // failed at once: no worker would take it
      auto refused = std::make_shared<download_job>();
      refused->done = true;
      return refused;
    }
    auto known = jobs_.find(name);
    if (known != jobs_.end()) {
      // A background job someone now waits for moves ahead.
      if (urgent && !known->second->started) promote(known->second);
      return known->second;
    }
    auto job = std::make_shared<download_job>();
    job->name = name;
    job->run = std::move(run);
    job->deadline_ms = http_operation_deadline();
    jobs_[name] = job;
    (urgent ? urgent_ : later_).push_back(job);
    if (workers_.size() < std::size_t(download_worker_count) && urgent_.size() + later_.size() > std::size_t(idle_))
      workers_.emplace_back([this] { work(); });
    changed_.notify_one();
    return job;
  }

  bool wait(const std::shared_ptr<download_job>& job) {
    std::unique_lock<std::mutex> hold(lock_);
    finished_.wait(hold, [&] { return job->done; });
    return job->result;
  }

  std::vector<download_in_flight> in_flight() {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<download_in_flight> out;
    for (const auto& [name, job] : jobs_)
      if (job->started && !job->done) out.push_back({name, job->watch.received.load(), job->watch.expected.load()});
    return out;
  }

  int pending() {
    std::lock_guard<std::mutex> hold(lock_);
    return int(jobs_.size());
  }

  void stop() {
    std::vector<std::thread> workers;
    {
      std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
      for (auto& [name, job] : jobs_) job->watch.cancel = true;
      for (auto* queue : {&urgent_, &later_}) {
        for (auto& job : *queue) finish(job, false);
        queue->clear();
      }
      workers.swap(workers_);
    }
    changed_.notify_all();
    for (std::thread& w : workers)
      if (w.joinable()) w.join();
    std::lock_guard<std::mutex> hold(lock_);
    idle_ = 0;
  }

  void resume() {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = false;
  }

 private:
  // With lock_ held.
  void promote(const std::shared_ptr<download_job>& job) {
    for (auto it = later_.begin(); it != later_.end(); ++it)
      if (*it == job) {
        later_.erase(it);
        urgent_.push_back(job);
        return;
      }
  }

  // With lock_ held: the job's answer is in.
  void finish(const std::shared_ptr<download_job>& job, bool result) {
    job->done = true;
    job->result = result;
    auto known = jobs_.find(job->name);
    if (known != jobs_.end() && known->second == job) jobs_.erase(known);
    finished_.notify_all();
  }

  void work() {
    t_on_worker = true;
    set_http_keep_alive(true);  // a load's files come from one server, one after the other
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      ++idle_;
      changed_.wait(hold, [&] { return stopping_ || !urgent_.empty() || !later_.empty(); });
      --idle_;
      if (stopping_) return;
      std::deque<std::shared_ptr<download_job>>& queue = urgent_.empty() ? later_ : urgent_;
      std::shared_ptr<download_job> job = queue.front();
      queue.pop_front();
      job->started = true;
      hold.unlock();
      bool result = false;
      {
        set_http_transfer_watch(&job->watch);
        http_operation_scope deadline(job->deadline_ms);
        try {
          result = job->run();
        } catch (...) {
          result = false;
        }
        set_http_transfer_watch(nullptr);
      }
      hold.lock();
      finish(job, result);
    }
  }

  std::mutex lock_;  // guards everything below
  std::condition_variable changed_;   // a job queued, or stopping
  std::condition_variable finished_;  // a job's answer is in
  std::map<std::string, std::shared_ptr<download_job>> jobs_;  // queued or running, by name
  std::deque<std::shared_ptr<download_job>> urgent_, later_;
  std::vector<std::thread> workers_;
  int idle_ = 0;  // workers waiting for a job
  bool stopping_ = false;
};

download_pool& pool() {
  static download_pool the_pool;
  return the_pool;
}

}  // namespace

bool run_download(const std::string& name, const std::function<bool()>& job) {
  if (t_on_worker) {
    try {
      return job();
    } catch (...) {
      return false;
    }
  }
  try {
    download_pool& p = pool();
    return p.wait(p.ask(name, job, true));
  } catch (...) {
    return false;
  }
}

std::vector<bool> run_downloads(const std::vector<std::pair<std::string, std::function<bool()>>>& jobs) {
  std::vector<bool> results(jobs.size(), false);
  if (t_on_worker) {
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      try {
        results[i] = jobs[i].second();
      } catch (...) {
      }
    }
    return results;
  }
  try {
    download_pool& p = pool();
    std::vector<std::shared_ptr<download_job>> asked;
    for (const auto& [name, job] : jobs) asked.push_back(p.ask(name, job, true));
    for (std::size_t i = 0; i < asked.size(); ++i) results[i] = p.wait(asked[i]);
  } catch (...) {
  }
  return results;
}

void run_download_later(const std::string& name, std::function<bool()> job) {
  try {
    pool().ask(name, std::move(job), false);
  } catch (...) {
  }
}

std::vector<download_in_flight> downloads_in_flight() {
  try {
    return pool().in_flight();
  } catch (...) {
    return {};
  }
}

int downloads_pending() { return pool().pending(); }

void stop_download_workers() { pool().stop(); }

void resume_download_workers() { pool().resume(); }
