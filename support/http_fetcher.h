// The two blocking HTTP GET operations every download of the system rests on.
//
// Both speak plain HTTP (http:// only, no other protocol is ever used), open
// a fresh connection per request (unless the thread keeps its connection:
// set_http_keep_alive), honour the
// proxy settings of the environment as libcurl reads them (http_proxy,
// no_proxy, all_proxy), and bypass every cache: each request carries
// "Cache-Control: no-cache" and "Pragma: no-cache".
//
// A URL is sent exactly as its builder made it: builders percent-encode what
// they insert; nothing here decodes or normalises it. URLs whose host part is
// longer than 255 characters or whose path (with its query) is longer than
// 2,047 characters are refused (false, no request).
//
// Redirects: an answer 301, 302, 303, 307 or 308 whose Location lies on the
// same scheme, host and port is followed with the same request headers, at
// most 3 times per call; a redirect elsewhere, a fourth one or one without
// a usable Location fails the call, with a debug trace line
// "http redirect refused: <from> -> <to> (<reason>)". The body of a
// redirect answer is never kept.
//
// Timeouts: connecting, and any stretch of the transfer in which no byte
// arrives, are bounded by `[install] http_timeout` of "general.cfg" in the
// program directory (seconds, read on every call; 30 when missing or not a
// positive number), so a silent server cannot hang a caller forever. The
// whole call (connecting, every redirect and every retry included) ends by
// http_total_seconds() after it began, so a server that sends a byte now
// and then cannot hold a caller either.
//
// Size caps: each call takes the most body bytes it accepts. An answer whose
// Content-Length is larger, or whose body grows past the cap, is refused at
// that point: nothing of it is kept in memory or on disk beyond the cap.
//
// Stateless and thread-safe: several threads may fetch at once. Both block
// the calling thread until the transfer ends. Nothing is thrown; every
// failure is reported only as false.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The cap of a call that names none: far above any file or reply of the
// system, far below what could fill a disk or the memory.
inline constexpr std::uint64_t http_default_body_limit = 64ull << 20;
// Caps for the small texts: settings files and server replies.
inline constexpr std::uint64_t http_settings_limit = 1ull << 20;
inline constexpr std::uint64_t http_reply_limit = 64ull << 10;

// Appends the resource, or a byte range of it, to `*list` (owned by the
// caller).
//   start 0, count 0   the whole resource (no Range header is sent);
//   count > 0          bytes start .. start + count - 1
//                      ("Range: bytes=<start>-<start + count - 1>");
//   start > 0, count 0 everything from start on ("Range: bytes=<start>-").
// True when the answer was 200 or 206, carried a Content-Length n, and
// exactly n body bytes were appended. A server that ignores Range answers
// 200 with the whole resource: that counts as success; callers that asked
// for a range check the length they received. On false `*list` is left as
// it was. Negative start or count are refused. A read that breaks off
// (connection reset, body cut short) is retried with a new request a
// bounded number of times; a timeout is not retried. At most `limit` bytes
// are appended.
bool http_get_range(const std::string& url, std::vector<std::uint8_t>* list, std::int32_t start, std::int32_t count,
                    std::uint64_t limit = http_default_body_limit);

// The HTTP status of the calling thread's last http_get_range or
// http_get_to_file (its last request, after redirects); 0 when no answer
// came (the server could not be reached, or the call was refused before).
long http_last_status();

// Stores the whole resource in `local_path` (created or replaced). True when
// the answer was 200 and the whole body arrived and was written. The body is
// written to a temporary file beside the target and put in its place only on
// success (platform::file_replacement: flushed, renamed, directory flushed), so on any failure an existing file is untouched and no partly
// written file is left behind. A zero-length 200 body gives an empty file.
// A body longer than `limit` bytes fails the call (nothing is stored).
bool http_get_to_file(const std::string& url, const std::string& local_path,
                      std::uint64_t limit = http_default_body_limit);

// What the transfers of one thread report while it is set on that thread
// (the download workers set it for each job): the body bytes of the current
// transfer so far and the bytes it announced (0 unknown). Setting `cancel`
// ends the current and every later transfer on that thread (they fail).
// The object must outlive its setting; null sets none.
struct http_transfer_watch {
  std::atomic<std::uint64_t> received{0};
  std::atomic<std::uint64_t> expected{0};
  std::atomic<bool> cancel{false};
};
void set_http_transfer_watch(http_transfer_watch* watch);

// Whether this thread's requests keep their connection open for the next
// request to the same server (the download workers do: a load's files are
// asked one after the other of one server). Off by default; off closes it.
void set_http_keep_alive(bool keep);

// One deadline for the transfers of one operation: while a scope lives on
// a thread, every call there ends by the scope's deadline at the latest
// (http_total_seconds() after the outermost scope began), so an operation
// of several transfers takes no longer than one call may. Scopes nest; the
// outermost one's deadline holds.
class http_operation_scope {
 public:
  http_operation_scope();
  // Carries another thread's deadline (a tick count; 0: none) onto this one.
  explicit http_operation_scope(std::uint64_t deadline_ms);
  ~http_operation_scope();
  http_operation_scope(const http_operation_scope&) = delete;
  http_operation_scope& operator=(const http_operation_scope&) = delete;

 private:
  std::uint64_t outer_ = 0;
};
// The deadline in force on this thread (a tick count); 0: none.
std::uint64_t http_operation_deadline();
