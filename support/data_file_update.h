// Keeping local data files up to date from the data servers.
//
// The freshness check is cheap: the first 19 bytes of the server's copy (the
// packed header) are fetched with a ranged request and their packing time is
// compared with the local copy's; the whole file moves only when the server's
// copy is newer or there is no local copy. A file name compared within the
// last 5 seconds is not compared again (the several readers of one stock ask
// for the same file in quick succession).
//
// Module-wide state (one copy per module linking the support library), kept
// until the module is unloaded:
//   - the check memory: file name (local path after its last '/') -> tick
//     count of the last comparison with a server copy; entries are replaced,
//     never removed, except when the download that the comparison called
//     for fails (the next call compares again); a file whose server copy
//     was unreachable is not entered;
//   - the probe counter, used only in the diagnostic trace.
// Locks, both recursive and made on first use, always taken in this order:
//   fetch_lock         one per local path, held by fetch_data_file for its
//                      whole run: one download of a file at a time, and
//                      downloads of different files side by side;
//   update_check_lock  guards the memory, the counter and the failure
//                      memory; held only to read or write them, never
//                      across a request.
//
// The offline marker "data_local.txt" in the program directory switches
// every download off: fetch_from_server then only answers whether the
// local file exists.
//
// A local file is only ever replaced by a download that opens as a packed
// file (its stream yields the content its header states, or its content
// size of 0 marks it unusable): an error page answered with status 200, a
// cut copy or an answer longer than the server's header allows is dropped
// and the local copy stays (or stays missing, so the next call asks again).
// A body is never longer than the server's header, or the format, allows.
//
// Failure memory: a local path for which fetch_data_file failed on every
// server is not asked for again within the check interval (5 s): calls in
// that time fail at once, without a request. Kept under update_check_lock;
// a success ends it. Not used with the offline marker.
//
// A local file is only ever replaced as a whole: the body is received in
// memory and put in place by platform::replace_file (a new file in the same
// directory, flushed, renamed over the old copy, directory flushed), so a failed or interrupted download leaves the old copy.
//
// Nothing is thrown; failures are plain false. No message is shown here.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// How long a comparison with a server copy, or a failure on every server,
// is remembered: within it the same file is not asked for again.
inline constexpr std::uint64_t data_file_check_interval_ms = 5000;

// What fetch_data_file did with the local copy.
enum class data_fetch_outcome {
  current,          // up to date (or, offline, present)
  kept_local_copy,  // a newer copy was announced but served badly on every
                    // server that announced it: the sound local copy stays
                    // in use, and the caller tells the person
  failed,           // no copy that may be read
};

// Brings `local_path` up to date from the data servers: base URL +
// `relative_url` for every base URL of the two groups, wt_hosts then
// dx_hosts, or dx_hosts first when [login] server of "general.cfg" is "1";
// stops at the first server that succeeds. Notes each server's answer
// (note_data_server_answer, data_server_groups.h). False when both groups
// are empty or every server failed, and (without a request) when the same
// local path failed on every server less than 5 s ago. Runs on a download
// worker (download_workers.h: at most four files at once, a file asked for
// twice at once is fetched once) and waits for it; takes the path's
// fetch_lock there.
//
// A newer copy announced by a server (its header is newer) that no server
// then delivers soundly does not take a sound local copy away: the answer
// is true, *outcome (when not null) kept_local_copy on the call that tried
// and current on the calls within the 5 s after it (said once).
bool fetch_data_file(const std::string& local_path, const std::string& relative_url);
bool fetch_data_file(const std::string& local_path, const std::string& relative_url, data_fetch_outcome* outcome);

// Several files side by side (each as fetch_data_file, on the download
// workers): one answer per file, in order; `outcomes` (when not null) gets
// one outcome per file.
std::vector<bool> fetch_data_files(const std::vector<std::pair<std::string, std::string>>& local_and_relative,
                                   std::vector<data_fetch_outcome>* outcomes);

// Whether fetch_data_file would answer `local_path` current without a
// request: compared with a server copy within the check interval and there
// (offline: there). A reader that must not wait on the network reads such
// a file and fetches the others first.
bool data_file_at_hand(const std::string& local_path);

// A stretch of this thread that must not wait on the network: the account
// change holds orders_lock over it (account_change.h), and every other
// command waits for that lock. Scopes nest; each ends on the thread that
// began it. Within one, a fetch that would need a request (fetch_data_file,
// fetch_data_files) makes none: it answers from the local copy as it
// stands (true when the file is there) and is counted in
// fetches_refused_in_scope(); a debug build stops at it (assert), so that a
// reader reached under the lock that still fetches is found. The readers
// reached there read local copies of their own (local_only_data_access,
// market_data_access.h); the lock holder brings the files before it takes
// the lock. fetch_data_file_later only queues and is allowed.
class no_fetch_scope {
 public:
  no_fetch_scope();
  ~no_fetch_scope();
  no_fetch_scope(const no_fetch_scope&) = delete;
  no_fetch_scope& operator=(const no_fetch_scope&) = delete;
  // Whether this thread is within one.
  static bool active();
};

// How many fetches were refused within a no_fetch_scope since the module
// was loaded (every thread).
std::uint64_t fetches_refused_in_scope();

// The same, on the download workers' background queue (download_workers.h):
// returns at once; the file comes after every file someone waits for. A
// kept local copy is not told.
void fetch_data_file_later(const std::string& local_path, const std::string& relative_url);

// Brings `local_path` up to date from the one server copy at `url`. True when
// the local copy is current afterwards (also when it is kept because the
// server's is not newer). Does not take fetch_lock.
bool fetch_from_server(const std::string& url, const std::string& local_path);

// Decides whether the local copy must be replaced by the server copy at
// `url`: *need = 1 (no local file, or the server's is newer; no request is
// made when there is no local file), 0 (same packing time, or the name was
// compared within the last 5 s: then no request at all), -1 (the server's is
// older). False, *need untouched, when the local file or the server's header
// is not a packed header, or `need` is null. Takes update_check_lock.
bool update_db_file(const std::string& url, const std::string& local_path, int* need);
