#include "support/http_fetcher.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/clock.h"
#include "platform/debug_trace.h"
#include "platform/files.h"
#include "support/http_timeout.h"

namespace {

constexpr std::size_t kHostLimit = 255;
constexpr std::size_t kPathLimit = 2047;  // path with its query
// Attempts of one ranged fetch whose body broke off (the first included).
constexpr int kReadAttempts = 3;
// Memory reserved ahead from a Content-Length, no more: the header is the
// server's word, the bytes are what counts.
constexpr std::size_t kLongestReservation = 16u << 20;

// curl_global_init is not safe to run twice at once; every handle waits for
// the one call.
bool curl_ready() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

// An http:// URL that curl itself parses, with host and path inside the
// limits. Path and query are measured as written (not decoded).
bool acceptable_url(const std::string& url) {
  if (!curl_ready()) return false;
  const std::string prefix = "http://";
  if (url.size() <= prefix.size() || strncasecmp(url.c_str(), prefix.c_str(), prefix.size()) != 0) return false;
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) return false;
  char* host = nullptr;
  const bool host_ok =
      curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && std::string(host).size() <= kHostLimit;
  curl_free(host);
  if (!host_ok) return false;
  // Path and query: from the first '/' or '?' after the authority up to a
  // fragment.
  std::size_t from = url.find_first_of("/?#", prefix.size());
  if (from == std::string::npos || url[from] == '#') return true;
  std::size_t to = url.find('#', from);
  if (to == std::string::npos) to = url.size();
  return to - from <= kPathLimit;
}

// A thread that keeps its connection (set_http_keep_alive) keeps one easy
// handle for all its requests: curl keeps the handle's connection open
// between them, so one server is asked again without a new connection.
struct kept_handle {
  CURL* handle = nullptr;
  bool wanted = false;
  ~kept_handle() {
    if (handle) curl_easy_cleanup(handle);
  }
};
thread_local kept_handle t_kept;

struct curl_handle_deleter {
  void operator()(CURL* h) const {
    if (h != t_kept.handle) curl_easy_cleanup(h);
  }
};
struct header_list_deleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using curl_handle = std::unique_ptr<CURL, curl_handle_deleter>;
using header_list = std::unique_ptr<curl_slist, header_list_deleter>;

bool add_header(header_list* list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list->get(), line.c_str());
  if (!grown) return false;
  list->release();
  list->reset(grown);
  return true;
}

// The two clocks of one call: the stall limit (a transfer during which
// nothing arrives, no head line and no body byte, for longer than the
// timeout is given up; curl's own low-speed limit averages over several
// seconds, so a stall after a burst would be noticed late; this counts from
// the last byte instead) and the deadline of the whole call, which every
// redirect and retry shares.
struct idle_watch {
  std::uint64_t limit_ms = 0;
  std::uint64_t deadline_ms = 0;  // tick count at which the call ends
  std::uint64_t last_ms = 0;      // when something last arrived (or the start)
  curl_off_t body_seen = 0;
  std::string location;  // the Location header of the last answer head

  void arrived() { last_ms = platform::tick_count_ms(); }
  std::uint64_t remaining_ms() const {
    const std::uint64_t now = platform::tick_count_ms();
    return now >= deadline_ms ? 0 : deadline_ms - now;
  }
};

thread_local http_transfer_watch* t_watch = nullptr;
thread_local std::uint64_t t_operation_deadline_ms = 0;
thread_local long t_last_status = 0;  // http_last_status's

// The budget of one call, fixed when it begins: its own deadline, or the
// operation's when that comes first.
struct call_budget {
  long stall_seconds = 0;
  std::uint64_t deadline_ms = 0;

  static call_budget begin() {
    call_budget b;
    b.stall_seconds = http_timeout_seconds();
    b.deadline_ms = platform::tick_count_ms() + static_cast<std::uint64_t>(http_total_seconds()) * 1000;
    if (t_operation_deadline_ms != 0) b.deadline_ms = std::min(b.deadline_ms, t_operation_deadline_ms);
    return b;
  }
  bool expired() const { return platform::tick_count_ms() >= deadline_ms; }
};

std::size_t on_head_line(char* data, std::size_t size, std::size_t count, void* context) {
  auto* watch = static_cast<idle_watch*>(context);
  watch->arrived();
  const std::size_t n = size * count;
  try {
    const std::string line(data, n);
    if (line.compare(0, 5, "HTTP/") == 0) {
      watch->location.clear();  // a new answer head (after an interim one)
    } else if (line.size() > 9 && strncasecmp(line.c_str(), "location:", 9) == 0) {
      const std::size_t from = line.find_first_not_of(" \t", 9);
      const std::size_t to = line.find_last_not_of(" \t\r\n");
      watch->location = from == std::string::npos || to < from ? std::string() : line.substr(from, to - from + 1);
    }
  } catch (...) {
    return 0;
  }
  return n;
}

// Called by curl often while bytes flow and about once a second while none do.
int on_progress(void* context, curl_off_t body_total, curl_off_t body_now, curl_off_t, curl_off_t) {
  auto* watch = static_cast<idle_watch*>(context);
  if (http_transfer_watch* seen = t_watch) {
    seen->received = static_cast<std::uint64_t>(std::max<curl_off_t>(body_now, 0));
    seen->expected = static_cast<std::uint64_t>(std::max<curl_off_t>(body_total, 0));
    if (seen->cancel.load()) return 1;
  }
  if (body_now != watch->body_seen) {
    watch->body_seen = body_now;
    watch->arrived();
  }
  if (watch->remaining_ms() == 0) return 1;                                   // nonzero: give up
  return platform::tick_count_ms() - watch->last_ms > watch->limit_ms ? 1 : 0;
}

// A handle for one GET of `url` with the common settings, inside `budget`;
// `headers` and `watch` must outlive the transfer. Null on failure (also
// when the budget is spent).
curl_handle make_request(const std::string& url, curl_slist* headers, idle_watch* watch, const call_budget& budget) {
  if (!curl_ready()) return nullptr;
  watch->limit_ms = static_cast<std::uint64_t>(budget.stall_seconds) * 1000;
  watch->deadline_ms = budget.deadline_ms;
  watch->body_seen = 0;
  watch->location.clear();
  watch->arrived();
  const std::uint64_t remaining = watch->remaining_ms();
  if (remaining == 0) return nullptr;
  if (http_transfer_watch* seen = t_watch) {
    if (seen->cancel.load()) return nullptr;
    seen->received = 0;
    seen->expected = 0;
  }
  curl_handle h;
  if (t_kept.wanted) {
    if (t_kept.handle)
      curl_easy_reset(t_kept.handle);  // the settings go, the connection stays
    else
      t_kept.handle = curl_easy_init();
    h.reset(t_kept.handle);
  } else {
    h.reset(curl_easy_init());
  }
  if (!h) return nullptr;
  const long total_ms = static_cast<long>(remaining);
  const long connect_ms = static_cast<long>(std::min<std::uint64_t>(remaining, watch->limit_ms));
  CURL* c = h.get();
  bool ok = curl_easy_setopt(c, CURLOPT_URL, url.c_str()) == CURLE_OK &&
            // As the builder wrote it: no "/../" squashing.
            curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http") == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http") == CURLE_OK &&
            // Redirects are followed here, after checking where they lead.
            curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
            // Many threads fetch at once; no signals for timeouts.
            curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, connect_ms) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, total_ms) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_head_line) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_HEADERDATA, watch) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_XFERINFODATA, watch) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_FORBID_REUSE, t_kept.wanted ? 0L : 1L) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers) == CURLE_OK;
  if (!ok) return nullptr;
  return h;
}

bool common_headers(header_list* list) {
  return add_header(list, "Cache-Control: no-cache") && add_header(list, "Pragma: no-cache");
}

long response_code(CURL* c) {
  long code = 0;
  if (curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK) return 0;
  return code;
}

// -1 when the answer carried no Content-Length.
curl_off_t content_length(CURL* c) {
  curl_off_t length = -1;
  if (curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) return -1;
  return length;
}

bool good_range_status(long code) { return code == 200 || code == 206; }

bool redirect_status(long code) { return code == 301 || code == 302 || code == 303 || code == 307 || code == 308; }

constexpr int kMostRedirects = 3;

// Scheme, host (without regard to case) and port, the default port filled
// in. False when `url` does not parse.
bool origin_of(const std::string& url, std::string* origin) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) return false;
  std::string parts;
  for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
    char* text = nullptr;
    if (curl_url_get(parsed.get(), part, &text, CURLU_DEFAULT_PORT) != CURLUE_OK) return false;
    std::string piece(text);
    curl_free(text);
    for (char& ch : piece) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    parts += piece + "|";
  }
  *origin = parts;
  return true;
}

// `location` (absolute or relative) resolved against `from`; empty when it
// does not parse.
std::string resolve_location(const std::string& from, const std::string& location) {
  if (location.empty()) return {};
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, from.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK ||
      curl_url_set(parsed.get(), CURLUPART_URL, location.c_str(), CURLU_PATH_AS_IS | CURLU_NON_SUPPORT_SCHEME) !=
          CURLUE_OK)
    return {};
  char* text = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) return {};
  std::string resolved(text);
  curl_free(text);
  return resolved;
}

// Where the redirect answer with `location` (to a request for `from`) leads,
// when it may be followed: the same origin, an acceptable URL and no more
// than kMostRedirects in the call (`*followed` counts them). Empty, with a
// trace line, when it may not.
std::string redirect_target(const std::string& location, const std::string& from, int* followed) {
  const std::string to = resolve_location(from, location);
  const char* reason = nullptr;
  std::string from_origin, to_origin;
  if (to.empty()) {
    reason = location.empty() ? "no location" : "unusable address";
  } else if (*followed >= kMostRedirects) {
    reason = "too many redirects";
  } else if (!origin_of(from, &from_origin) || !origin_of(to, &to_origin) || from_origin != to_origin) {
    reason = "another scheme, host or port";
  } else if (!acceptable_url(to)) {
    reason = "unusable address";
  }
  if (reason) {
    platform::debug_trace("http redirect refused: %s -> %s (%s)", from.c_str(), to.c_str(), reason);
    return {};
  }
  ++*followed;
  return to;
}

// ---- http_get_range ----

struct range_transfer {
  CURL* handle = nullptr;
  std::vector<std::uint8_t>* list = nullptr;
  std::size_t base = 0;      // list size before the transfer
  std::uint64_t limit = 0;   // most bytes to append
  bool refused = false;      // status or length made the answer useless
  bool checked = false;
  curl_off_t expected = -1;  // Content-Length
};

std::size_t receive_range(char* data, std::size_t size, std::size_t count, void* context) {
  auto* t = static_cast<range_transfer*>(context);
  const std::size_t n = size * count;
  if (!t->checked) {
    t->checked = true;
    t->expected = content_length(t->handle);
    // A redirect's body, a bad status, no length or more than the cap: not
    // one byte is kept.
    if (!good_range_status(response_code(t->handle)) || t->expected < 0 ||
        static_cast<std::uint64_t>(t->expected) > t->limit) {
      t->refused = true;
      return 0;
    }
    try {
      t->list->reserve(t->base + std::min<std::size_t>(static_cast<std::size_t>(t->expected), kLongestReservation));
    } catch (...) {
      // The appends below find out whether memory suffices.
    }
  }
  const std::size_t received = t->list->size() - t->base;
  if (received + n > static_cast<std::size_t>(t->expected)) {
    t->refused = true;
    return 0;
  }
  try {
    t->list->insert(t->list->end(), reinterpret_cast<const std::uint8_t*>(data),
                    reinterpret_cast<const std::uint8_t*>(data) + n);
  } catch (...) {
    t->refused = true;
    return 0;
  }
  return n;
}

// The body broke off after the answer had begun well: worth another try.
bool broken_read(CURLcode rc) {
  return rc == CURLE_RECV_ERROR || rc == CURLE_PARTIAL_FILE || rc == CURLE_GOT_NOTHING;
}

enum class attempt_result { ok, failed, broken, redirect };

// One request. On `redirect`, `*next` is the URL to ask next; on
// `failed` after a refused redirect it is empty.
attempt_result range_attempt(const std::string& url, curl_slist* headers, std::vector<std::uint8_t>* list,
                             std::uint64_t limit, const call_budget& budget, int* redirects, std::string* next) {
  idle_watch watch;
  curl_handle h = make_request(url, headers, &watch, budget);
  if (!h) return attempt_result::failed;
  range_transfer t;
  t.handle = h.get();
  t.list = list;
  t.base = list->size();
  t.limit = limit;
  if (curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, receive_range) != CURLE_OK ||
      curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &t) != CURLE_OK)
    return attempt_result::failed;
  const CURLcode rc = curl_easy_perform(h.get());
  const long code = response_code(h.get());
  t_last_status = code;
  if (redirect_status(code) && (rc == CURLE_OK || t.refused)) {
    *next = redirect_target(watch.location, url, redirects);
    return next->empty() ? attempt_result::failed : attempt_result::redirect;
  }
  if (rc != CURLE_OK) return !t.refused && broken_read(rc) ? attempt_result::broken : attempt_result::failed;
  if (t.refused) return attempt_result::failed;
  // An empty body never reaches the callback: check the head here as well.
  const curl_off_t expected = content_length(h.get());
  if (!good_range_status(code) || expected < 0) return attempt_result::failed;
  return static_cast<curl_off_t>(list->size() - t.base) == expected ? attempt_result::ok : attempt_result::failed;
}

// ---- http_get_to_file ----

// The body goes to a new file beside the target (platform::file_replacement)
// that replaces it only when the whole transfer succeeded.
struct file_transfer {
  CURL* handle = nullptr;
  platform::file_replacement* file = nullptr;
  std::uint64_t limit = 0;    // most body bytes to store
  std::uint64_t written = 0;
  bool refused = false;
};

std::size_t receive_file(char* data, std::size_t size, std::size_t count, void* context) {
  auto* t = static_cast<file_transfer*>(context);
  const std::size_t n = size * count;
  if (!t->file->is_open()) {
    const curl_off_t announced = content_length(t->handle);
    if (response_code(t->handle) != 200 || (announced >= 0 && static_cast<std::uint64_t>(announced) > t->limit) ||
        !t->file->open()) {
      t->refused = true;
      return 0;
    }
  }
  if (n > t->limit - t->written) {  // the cap reached: the file is discarded
    t->refused = true;
    return 0;
  }
  t->written += n;
  if (!t->file->write(data, n)) {
    t->refused = true;
    return 0;
  }
  return n;
}

// One request of http_get_to_file; the file is renamed into place only on
// `ok`, otherwise its temporary file is gone.
attempt_result file_attempt(const std::string& url, const std::string& local_path, curl_slist* headers,
                            std::uint64_t limit, const call_budget& budget, int* redirects, std::string* next) {
  platform::file_replacement file(local_path);
  file_transfer t;
  try {
    idle_watch watch;
    curl_handle h = make_request(url, headers, &watch, budget);
    if (!h) return attempt_result::failed;
    t.handle = h.get();
    t.file = &file;
    t.limit = limit;
    if (curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, receive_file) != CURLE_OK ||
        curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &t) != CURLE_OK)
      return attempt_result::failed;
    const CURLcode rc = curl_easy_perform(h.get());
    const long code = response_code(h.get());
    t_last_status = code;
    if (redirect_status(code) && (rc == CURLE_OK || t.refused)) {
      file.discard();
      *next = redirect_target(watch.location, url, redirects);
      return next->empty() ? attempt_result::failed : attempt_result::redirect;
    }
    // A zero-length body never reached the callback: the file is made here.
    if (rc != CURLE_OK || t.refused || code != 200 || !file.open() || !file.commit()) {
      file.discard();
      return attempt_result::failed;
    }
    return attempt_result::ok;
  } catch (...) {
    file.discard();
    return attempt_result::failed;
  }
}

}  // namespace

bool http_get_range(const std::string& url, std::vector<std::uint8_t>* list, std::int32_t start, std::int32_t count,
                    std::uint64_t limit) {
  t_last_status = 0;
  try {
    if (!list || start < 0 || count < 0 || !acceptable_url(url)) return false;
    header_list headers;
    if (!common_headers(&headers)) return false;
    if (start > 0 || count > 0) {
      // The last byte in 64 bits: start + count - 1 may pass INT32_MAX.
      std::string range = "Range: bytes=" + std::to_string(start) + "-";
      if (count > 0) range += std::to_string(static_cast<std::int64_t>(start) + count - 1);
      if (!add_header(&headers, range)) return false;
    }
    const call_budget budget = call_budget::begin();
    const std::size_t base = list->size();
    std::string current = url;
    int redirects = 0;
    int broken = 0;
    while (!budget.expired()) {
      std::string next;
      const attempt_result r = range_attempt(current, headers.get(), list, limit, budget, &redirects, &next);
      if (r == attempt_result::ok) return true;
      list->resize(base);
      if (r == attempt_result::failed) return false;
      if (r == attempt_result::redirect) {
        current = next;
      } else if (++broken >= kReadAttempts) {
        return false;
      }
    }
    return false;
  } catch (...) {
    return false;
  }
}

bool http_get_to_file(const std::string& url, const std::string& local_path, std::uint64_t limit) {
  t_last_status = 0;
  try {
    if (local_path.empty() || !acceptable_url(url)) return false;
    header_list headers;
    if (!common_headers(&headers)) return false;
    const call_budget budget = call_budget::begin();
    std::string current = url;
    int redirects = 0;
    while (!budget.expired()) {
      std::string next;
      const attempt_result r = file_attempt(current, local_path, headers.get(), limit, budget, &redirects, &next);
      if (r != attempt_result::redirect) return r == attempt_result::ok;
      current = next;
    }
    return false;
  } catch (...) {
    return false;
  }
}

void set_http_transfer_watch(http_transfer_watch* watch) { t_watch = watch; }

http_operation_scope::http_operation_scope() : outer_(t_operation_deadline_ms) {
  if (outer_ == 0)
    t_operation_deadline_ms = platform::tick_count_ms() + static_cast<std::uint64_t>(http_total_seconds()) * 1000;
}

http_operation_scope::http_operation_scope(std::uint64_t deadline_ms) : outer_(t_operation_deadline_ms) {
  if (outer_ == 0 || (deadline_ms != 0 && deadline_ms < outer_)) t_operation_deadline_ms = deadline_ms;
}

http_operation_scope::~http_operation_scope() { t_operation_deadline_ms = outer_; }

std::uint64_t http_operation_deadline() { return t_operation_deadline_ms; }

void set_http_keep_alive(bool keep) {
  t_kept.wanted = keep;
  if (!keep && t_kept.handle) {
    curl_easy_cleanup(t_kept.handle);
    t_kept.handle = nullptr;
  }
}

long http_last_status() { return t_last_status; }
