#include "support/http_fetcher.h"

#include <curl/curl.h>
#include <strings.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>

#include "platform/clock.h"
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

struct curl_handle_deleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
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

// The stall limit: a transfer during which nothing arrives (no head line,
// no body byte) for longer than the timeout is given up. curl's own
// low-speed limit averages over several seconds, so a stall after a burst
// would be noticed late; this counts from the last byte instead.
struct idle_watch {
  std::uint64_t limit_ms = 0;
  std::uint64_t last_ms = 0;  // when something last arrived (or the start)
  curl_off_t body_seen = 0;

  void arrived() { last_ms = platform::tick_count_ms(); }
};

std::size_t on_head_line(char*, std::size_t size, std::size_t count, void* context) {
  static_cast<idle_watch*>(context)->arrived();
  return size * count;
}

// Called by curl often while bytes flow and about once a second while none do.
int on_progress(void* context, curl_off_t, curl_off_t body_now, curl_off_t, curl_off_t) {
  auto* watch = static_cast<idle_watch*>(context);
  if (body_now != watch->body_seen) {
    watch->body_seen = body_now;
    watch->arrived();
  }
  return platform::tick_count_ms() - watch->last_ms > watch->limit_ms ? 1 : 0;  // nonzero: give up
}

// A handle for one GET of `url` with the common settings; `headers` and
// `watch` must outlive the transfer. Null on failure.
curl_handle make_request(const std::string& url, curl_slist* headers, idle_watch* watch) {
  if (!curl_ready()) return nullptr;
  curl_handle h(curl_easy_init());
  if (!h) return nullptr;
  const long timeout = http_timeout_seconds();
  watch->limit_ms = static_cast<std::uint64_t>(timeout) * 1000;
  watch->body_seen = 0;
  watch->arrived();
  CURL* c = h.get();
  bool ok = curl_easy_setopt(c, CURLOPT_URL, url.c_str()) == CURLE_OK &&
            // As the builder wrote it: no "/../" squashing.
            curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http") == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http") == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
            // Many threads fetch at once; no signals for timeouts.
            curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeout) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_head_line) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_HEADERDATA, watch) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_XFERINFODATA, watch) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK &&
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

// ---- http_get_range ----

struct range_transfer {
  CURL* handle = nullptr;
  std::vector<std::uint8_t>* list = nullptr;
  std::size_t base = 0;      // list size before the transfer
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
    if (!good_range_status(response_code(t->handle)) || t->expected < 0) {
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

enum class attempt_result { ok, failed, broken };

attempt_result range_attempt(const std::string& url, curl_slist* headers, std::vector<std::uint8_t>* list) {
  idle_watch watch;
  curl_handle h = make_request(url, headers, &watch);
  if (!h) return attempt_result::failed;
  range_transfer t;
  t.handle = h.get();
  t.list = list;
  t.base = list->size();
  if (curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, receive_range) != CURLE_OK ||
      curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &t) != CURLE_OK)
    return attempt_result::failed;
  const CURLcode rc = curl_easy_perform(h.get());
  if (rc != CURLE_OK) return !t.refused && broken_read(rc) ? attempt_result::broken : attempt_result::failed;
  if (t.refused) return attempt_result::failed;
  // An empty body never reaches the callback: check the head here as well.
  const curl_off_t expected = content_length(h.get());
  if (!good_range_status(response_code(h.get())) || expected < 0) return attempt_result::failed;
  return static_cast<curl_off_t>(list->size() - t.base) == expected ? attempt_result::ok : attempt_result::failed;
}

// ---- http_get_to_file ----

// A new file beside `target` for writing, opened exclusively so that it can
// be nobody else's. Empty name on failure.
std::FILE* create_beside(const std::string& target, std::string* name) {
  static std::atomic<unsigned> counter{0};
  static const unsigned salt = [] {
    try {
      return static_cast<unsigned>(std::random_device{}());
    } catch (...) {
      return 0u;
    }
  }();
  for (int tries = 0; tries < 16; ++tries) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".part-%08x-%u", salt, counter.fetch_add(1));
    *name = target + suffix;
    errno = 0;
    std::FILE* f = std::fopen(name->c_str(), "wbx");
    if (f) return f;
    if (errno != EEXIST) break;
  }
  name->clear();
  return nullptr;
}

struct file_transfer {
  CURL* handle = nullptr;
  const std::string* target = nullptr;
  std::string temp_name;
  std::FILE* file = nullptr;
  bool refused = false;

  bool open() {
    if (!file) file = create_beside(*target, &temp_name);
    return file != nullptr;
  }
  // Removes the temporary file; the target stays as it was.
  void discard() {
    if (file) std::fclose(file);
    file = nullptr;
    if (!temp_name.empty()) platform::delete_file(temp_name);
    temp_name.clear();
  }
};

std::size_t receive_file(char* data, std::size_t size, std::size_t count, void* context) {
  auto* t = static_cast<file_transfer*>(context);
  const std::size_t n = size * count;
  if (!t->file) {
    if (response_code(t->handle) != 200 || !t->open()) {
      t->refused = true;
      return 0;
    }
  }
  if (std::fwrite(data, 1, n, t->file) != n) {
    t->refused = true;
    return 0;
  }
  return n;
}

}  // namespace

bool http_get_range(const std::string& url, std::vector<std::uint8_t>* list, std::int32_t start, std::int32_t count) {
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
    const std::size_t base = list->size();
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
      const attempt_result r = range_attempt(url, headers.get(), list);
      if (r == attempt_result::ok) return true;
      list->resize(base);
      if (r == attempt_result::failed) return false;
    }
    return false;
  } catch (...) {
    return false;
  }
}

bool http_get_to_file(const std::string& url, const std::string& local_path) {
  file_transfer t;
  try {
    if (local_path.empty() || !acceptable_url(url)) return false;
    header_list headers;
    if (!common_headers(&headers)) return false;
    idle_watch watch;
    curl_handle h = make_request(url, headers.get(), &watch);
    if (!h) return false;
    t.handle = h.get();
    t.target = &local_path;
    if (curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, receive_file) != CURLE_OK ||
        curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &t) != CURLE_OK)
      return false;
    const CURLcode rc = curl_easy_perform(h.get());
    // A zero-length body never reached the callback: the file is made here.
    if (rc != CURLE_OK || t.refused || response_code(h.get()) != 200 || !t.open()) {
      t.discard();
      return false;
    }
    std::FILE* file = t.file;
    t.file = nullptr;
    if (std::fclose(file) != 0 || !platform::rename_file(t.temp_name, local_path)) {
      t.discard();
      return false;
    }
    return true;
  } catch (...) {
    t.discard();
    return false;
  }
}
