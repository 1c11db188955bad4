#include "support/data_file_update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/debug_trace.h"
#include "platform/files.h"
#include "platform/program_path.h"
#include "platform/recursive_lock.h"
#include "support/config_file.h"
#include "support/download_workers.h"
#include "support/data_server_groups.h"
#include "support/http_fetcher.h"
#include "support/packed_file.h"
#include "support/st_days.h"

namespace {

// A name compared less than this long ago is not compared again.
constexpr std::uint64_t check_window_ms = data_file_check_interval_ms;

// One lock per local path, made on first use and live until the module is
// unloaded: one download of a file at a time, while a slow file never holds
// up another. The table itself is guarded by a leaf mutex held only to find
// or make an entry.
platform::recursive_lock& fetch_lock(const std::string& local_path) {
  static std::mutex table_lock;
  static std::map<std::string, std::unique_ptr<platform::recursive_lock>> locks;
  std::lock_guard<std::mutex> guard(table_lock);
  std::unique_ptr<platform::recursive_lock>& lock = locks[local_path];
  if (!lock) lock = std::make_unique<platform::recursive_lock>();
  return *lock;
}

// Guards the check memory and the probe counter.
platform::recursive_lock& update_check_lock() {
  static platform::recursive_lock lock;
  return lock;
}

// File name -> tick count of its last comparison. Under update_check_lock.
std::map<std::string, std::uint64_t>& update_check_memory() {
  static std::map<std::string, std::uint64_t> memory;
  return memory;
}

int g_probe_count = 0;  // under update_check_lock

// A fetch_data_file that failed on every server: when, and whether it kept
// a sound local copy in use.
struct failure_entry {
  std::uint64_t at = 0;
  bool kept_local_copy = false;
};

// Local path -> the last fetch_data_file that failed for it on every
// server. Under update_check_lock; an entry goes on success.
std::map<std::string, failure_entry>& failure_memory() {
  static std::map<std::string, failure_entry> memory;
  return memory;
}

// The most bytes a packed file with `content_size` bytes of content can
// take: the header and LzmaLib's worst case for the stream.
std::uint64_t packed_file_bound(std::uint64_t content_size) {
  return packed_header_size + content_size + content_size / 3 + 128;
}


// The part of the path after its last '/'; empty when it holds none.
std::string check_key(const std::string& local_path) {
  const std::size_t slash = local_path.rfind('/');
  return slash == std::string::npos ? std::string() : local_path.substr(slash + 1);
}

// Reads up to `size` bytes from the start of an open file; answers how many.
std::size_t read_prefix(int fd, std::uint8_t* out, std::size_t size) {
  std::size_t used = 0;
  while (used < size) {
    ssize_t n = read(fd, out + used, size - used);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    used += static_cast<std::size_t>(n);
  }
  return used;
}

// Replaces `path` by `content` in one step (platform::replace_file): on
// failure the old file is untouched.
bool replace_file(const std::string& path, const std::vector<std::uint8_t>& content) {
  return platform::replace_file(path, content.data(), content.size());
}

bool offline() { return platform::file_exists(platform::program_dir() + "data_local.txt"); }

}  // namespace

namespace {

// update_db_file, also telling the server's header when it was fetched
// (`*remote_known`).
bool compare_with_server(const std::string& url, const std::string& local_path, int* need, packed_header* remote_out,
                         bool* remote_known) {
  *remote_known = false;
  if (need == nullptr) return false;
  try {
    int fd = open(local_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      *need = 1;
      return true;
    }
    const std::string key = check_key(local_path);
    const std::uint64_t now = platform::tick_count_ms();
    {
      // Held to read and write the memory, never across the request: a
      // slow server copy does not hold up the checks of other files.
      platform::recursive_guard hold(update_check_lock());
      auto& memory = update_check_memory();
      auto seen = memory.find(key);
      if (seen != memory.end() && now - seen->second < check_window_ms) {
        close(fd);
        *need = 0;
        return true;
      }
    }

    std::uint8_t head[packed_header_size];
    const std::size_t got = read_prefix(fd, head, sizeof head);
    close(fd);
    packed_header local;
    if (got < sizeof head || !parse_packed_header(head, got, &local)) return false;

    int probe = 0;
    {
      platform::recursive_guard hold(update_check_lock());
      probe = ++g_probe_count;
    }
    platform::debug_trace("\r\nupdate_db_file : %d , %s", probe, url.c_str());

    std::vector<std::uint8_t> remote_bytes;
    packed_header remote;
    if (!http_get_range(url, &remote_bytes, 0, static_cast<std::int32_t>(packed_header_size)) ||
        remote_bytes.size() != packed_header_size ||
        !parse_packed_header(remote_bytes.data(), remote_bytes.size(), &remote)) {
      return false;
    }

    {
      platform::recursive_guard hold(update_check_lock());
      update_check_memory()[key] = now;
    }
    *remote_out = remote;
    *remote_known = true;
    if (remote.packed_time > local.packed_time) {
      *need = 1;
    } else if (remote.packed_time == local.packed_time) {
      *need = 0;
    } else {
      *need = -1;
    }
    return true;
  } catch (...) {
    return false;
  }
}

// Drops the check memory's entry of `local_path`: its comparison led to no
// current copy.
void forget_comparison(const std::string& local_path) {
  platform::recursive_guard hold(update_check_lock());
  update_check_memory().erase(check_key(local_path));
}

}  // namespace

bool update_db_file(const std::string& url, const std::string& local_path, int* need) {
  packed_header remote;
  bool remote_known = false;
  return compare_with_server(url, local_path, need, &remote, &remote_known);
}

namespace {

// fetch_from_server, also telling whether the server announced a newer copy
// (its header said so, or there was no local copy) that it then failed to
// deliver soundly (`*announced_and_failed`).
bool fetch_one(const std::string& url, const std::string& local_path, bool* announced_and_failed) {
  *announced_and_failed = false;
  try {
    if (offline()) return platform::file_exists(local_path);
    int need = 0;
    packed_header remote;
    bool remote_known = false;
    if (!compare_with_server(url, local_path, &need, &remote, &remote_known)) return false;
    if (need != 1) return true;  // the local copy stays
    // The server's header bounds the body; without it, the format does.
    const std::uint32_t remote_size = remote.content_size;  // a packed field: copied, never bound
    const std::uint32_t announced = remote_known ? remote_size : max_packed_content_size;
    const std::uint64_t limit =
        packed_file_bound(std::min<std::uint64_t>(announced, max_packed_content_size));
    std::vector<std::uint8_t> body;
    bool stored = http_get_range(url, &body, 0, 0, limit);
    if (stored && !is_sound_packed_file(body.data(), body.size())) {
      platform::debug_trace("\r\nupdate_db_file : not a packed file, %s", url.c_str());
      stored = false;  // an error page or a cut copy never replaces the local one
    }
    if (stored) stored = replace_file(local_path, body);
    if (!stored && remote_known) forget_comparison(local_path);  // the next call compares again
    *announced_and_failed = !stored && remote_known;
    return stored;
  } catch (...) {
    return false;
  }
}

// True when the file at `path` is a sound packed file (its stream yields
// the content its header states).
bool sound_local_copy(const std::string& path) {
  std::string bytes;
  if (!platform::read_whole_file(path, &bytes)) return false;
  return is_sound_packed_file(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

bool fetch_from_server(const std::string& url, const std::string& local_path) {
  bool announced_and_failed = false;
  return fetch_one(url, local_path, &announced_and_failed);
}

bool fetch_data_file(const std::string& local_path, const std::string& relative_url) {
  return fetch_data_file(local_path, relative_url, nullptr);
}

namespace {

// The files that most days lack by design (a day's mark, ".syn": trades
// made from minute bars), and the ST days that only imported trees have:
// "not found" is their normal answer, not a fault of the server.
bool absence_is_an_answer(const std::string& relative_url) {
  static const std::string mark = ".syn";
  if (relative_url == st_days_relative_path) return true;
  return relative_url.size() > mark.size() && relative_url.compare(relative_url.size() - mark.size(), mark.size(), mark) == 0;
}

bool is_not_found_status(long status) { return status == 404 || status == 410; }

// fetch_data_file's work, on a download worker.
bool fetch_on_worker(const std::string& local_path, const std::string& relative_url, data_fetch_outcome* outcome) {
  data_fetch_outcome& out = *outcome;
  out = data_fetch_outcome::failed;
  try {
    platform::recursive_guard hold(fetch_lock(local_path));
    const bool online = !offline();
    const std::uint64_t now = platform::tick_count_ms();
    if (online) {
      platform::recursive_guard memory(update_check_lock());
      auto failed = failure_memory().find(local_path);
      if (failed != failure_memory().end() && now - failed->second.at < check_window_ms) {
        // Within the window a kept local copy is answered again, quietly.
        if (failed->second.kept_local_copy) out = data_fetch_outcome::current;
        return failed->second.kept_local_copy;
      }
    }
    std::vector<std::string> first = wt_hosts();
    std::vector<std::string> second = dx_hosts();
    if (login_server_preference() == 1) first.swap(second);
    bool result = false;
    bool newer_failed = false;  // some server announced a newer copy and served it badly
    bool absent = false;        // a server answered that the file is not there
    for (const auto* group : {&first, &second}) {
      for (const std::string& base : *group) {
        bool announced_and_failed = false;
        result = fetch_one(base + relative_url, local_path, &announced_and_failed);
        newer_failed = newer_failed || announced_and_failed;
        // A server that says a mark is not there has answered: the other
        // servers are not asked, and the server is not taken for failed.
        absent = !result && absence_is_an_answer(relative_url) && is_not_found_status(http_last_status());
        note_data_server_answer(base, result || absent);
        if (result || absent) break;
      }
      if (result || absent) break;
    }
    // A newer copy announced but served badly leaves a sound local copy in
    // use: the caller tells the person that the update failed.
    const bool kept = !result && online && newer_failed && sound_local_copy(local_path);
    if (online) {
      platform::recursive_guard memory(update_check_lock());
      if (result)
        failure_memory().erase(local_path);
      else
        failure_memory()[local_path] = failure_entry{now, kept};
    }
    if (result) out = data_fetch_outcome::current;
    if (kept) out = data_fetch_outcome::kept_local_copy;
    return result || kept;
  } catch (...) {
    return false;
  }
}

}  // namespace

namespace {

// What fetch_data_file answers without a request, on the caller's thread:
// offline, whether the file is there; a name compared within the check
// interval whose local file is there, current; a path that failed on every
// server within the interval, as then. False when a worker must go.
bool answer_at_hand(const std::string& local_path, bool* result, data_fetch_outcome* outcome) {
  if (offline()) {
    // As asking each server in turn would answer (no server: false).
    *result = (!wt_hosts().empty() || !dx_hosts().empty()) && platform::file_exists(local_path);
    *outcome = *result ? data_fetch_outcome::current : data_fetch_outcome::failed;
    return true;
  }
  const std::uint64_t now = platform::tick_count_ms();
  platform::recursive_guard memory(update_check_lock());
  auto failed = failure_memory().find(local_path);
  if (failed != failure_memory().end() && now - failed->second.at < check_window_ms) {
    *result = failed->second.kept_local_copy;
    *outcome = *result ? data_fetch_outcome::current : data_fetch_outcome::failed;
    return true;
  }
  auto seen = update_check_memory().find(check_key(local_path));
  if (seen == update_check_memory().end() || now - seen->second >= check_window_ms) return false;
  if (!platform::file_exists(local_path)) return false;
  *result = true;
  *outcome = data_fetch_outcome::current;
  return true;
}

}  // namespace

namespace {

thread_local int no_fetch_depth = 0;
std::atomic<std::uint64_t> refused_in_scope{0};

// A request wanted within a no_fetch_scope: none is made; the local copy as
// it stands answers.
bool refuse_in_scope(const std::string& local_path, data_fetch_outcome* outcome) {
  refused_in_scope.fetch_add(1);
  platform::debug_trace("[data] no fetch within a no_fetch_scope: %s", local_path.c_str());
  assert(!"a fetch within a no_fetch_scope (a download under orders_lock)");
  const bool there = platform::file_exists(local_path);
  if (outcome) *outcome = there ? data_fetch_outcome::current : data_fetch_outcome::failed;
  return there;
}

}  // namespace

no_fetch_scope::no_fetch_scope() { ++no_fetch_depth; }
no_fetch_scope::~no_fetch_scope() { --no_fetch_depth; }
bool no_fetch_scope::active() { return no_fetch_depth > 0; }
std::uint64_t fetches_refused_in_scope() { return refused_in_scope.load(); }

bool data_file_at_hand(const std::string& local_path) {
  bool result = false;
  data_fetch_outcome outcome = data_fetch_outcome::failed;
  try {
    return answer_at_hand(local_path, &result, &outcome) && result;
  } catch (...) {
    return false;
  }
}

bool fetch_data_file(const std::string& local_path, const std::string& relative_url, data_fetch_outcome* outcome) {
  bool at_hand = false;
  data_fetch_outcome told_at_hand = data_fetch_outcome::failed;
  if (answer_at_hand(local_path, &at_hand, &told_at_hand)) {
    if (outcome) *outcome = told_at_hand;
    return at_hand;
  }
  if (no_fetch_scope::active()) return refuse_in_scope(local_path, outcome);
  // The job may outlive this call's wait only when it is shared; its
  // outcome is its own.
  auto told = std::make_shared<data_fetch_outcome>(data_fetch_outcome::failed);
  const bool result =
      run_download(local_path, [local_path, relative_url, told] { return fetch_on_worker(local_path, relative_url, told.get()); });
  if (outcome) {
    // A caller who shared another's job hears the plain answer.
    *outcome = *told;
    if (result && *outcome == data_fetch_outcome::failed) *outcome = data_fetch_outcome::current;
  }
  return result;
}

std::vector<bool> fetch_data_files(const std::vector<std::pair<std::string, std::string>>& files,
                                   std::vector<data_fetch_outcome>* outcomes) {
  std::vector<bool> results(files.size(), false);
  std::vector<data_fetch_outcome> told(files.size(), data_fetch_outcome::failed);
  // What needs no request is answered here; the rest go to the workers.
  std::vector<std::size_t> asked;
  std::vector<std::shared_ptr<data_fetch_outcome>> asked_told;
  std::vector<std::pair<std::string, std::function<bool()>>> jobs;
  for (std::size_t i = 0; i < files.size(); ++i) {
    bool at_hand = false;
    if (answer_at_hand(files[i].first, &at_hand, &told[i])) {
      results[i] = at_hand;
      continue;
    }
    if (no_fetch_scope::active()) {
      results[i] = refuse_in_scope(files[i].first, &told[i]);
      continue;
    }
    const std::string local_path = files[i].first, relative_url = files[i].second;
    auto outcome = std::make_shared<data_fetch_outcome>(data_fetch_outcome::failed);
    asked.push_back(i);
    asked_told.push_back(outcome);
    jobs.emplace_back(local_path, [local_path, relative_url, outcome] {
      return fetch_on_worker(local_path, relative_url, outcome.get());
    });
  }
  if (!jobs.empty()) {
    const std::vector<bool> fetched = run_downloads(jobs);
    for (std::size_t k = 0; k < asked.size(); ++k) {
      const std::size_t i = asked[k];
      results[i] = k < fetched.size() && fetched[k];
      told[i] = *asked_told[k];
      // A caller who shared another's job hears the plain answer.
      if (results[i] && told[i] == data_fetch_outcome::failed) told[i] = data_fetch_outcome::current;
    }
  }
  if (outcomes) *outcomes = told;
  return results;
}

void fetch_data_file_later(const std::string& local_path, const std::string& relative_url) {
  auto told = std::make_shared<data_fetch_outcome>(data_fetch_outcome::failed);
  run_download_later(local_path,
                     [local_path, relative_url, told] { return fetch_on_worker(local_path, relative_url, told.get()); });
}
