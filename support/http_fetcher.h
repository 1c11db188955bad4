// The two blocking HTTP GET operations every download of the system rests on.
//
// Both speak plain HTTP (http:// only; no redirect is followed, no other
// protocol is ever used), open a fresh connection per call, honour the
// proxy settings of the environment as libcurl reads them (http_proxy,
// no_proxy, all_proxy), and bypass every cache: each request carries
// "Cache-Control: no-cache" and "Pragma: no-cache".
//
// A URL is sent exactly as its builder made it: builders percent-encode what
// they insert; nothing here decodes or normalises it. URLs whose host part is
// longer than 255 characters or whose path (with its query) is longer than
// 2,047 characters are refused (false, no request).
//
// Timeouts: connecting, and any stretch of the transfer in which no byte
// arrives, are bounded by `[install] http_timeout` of "general.cfg" in the
// program directory (seconds, read on every call; 30 when missing or not a
// positive number), so a silent server cannot hang a caller forever.
//
// Stateless and thread-safe: several threads may fetch at once. Both block
// the calling thread until the transfer ends. Nothing is thrown; every
// failure is reported only as false.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
// bounded number of times; a timeout is not retried.
bool http_get_range(const std::string& url, std::vector<std::uint8_t>* list, std::int32_t start, std::int32_t count);

// Stores the whole resource in `local_path` (created or replaced). True when
// the answer was 200 and the whole body arrived and was written. The body is
// written to a temporary file beside the target and renamed over it only on
// success, so on any failure an existing file is untouched and no partly
// written file is left behind. A zero-length 200 body gives an empty file.
bool http_get_to_file(const std::string& url, const std::string& local_path);
