/*
 * Gives the sign-in tests a private program directory with fake modules and settings, records what
 * the code under test traces and shows, and builds and parses the data that passes over the wire.
 * Creating a signin_env switches the working directory and TARSEL_PROGRAM_DIR, and its destructor
 * puts both back. These, like the trace sink and the message presenter, belong to the whole
 * process, so only one environment may exist at a time. List rows become fixed-size records and
 * are then packed, while query_of goes the other way and splits a received URL into decoded
 * values.
 */
#include "signin/tests/signin_test_env.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "platform/debug_trace.h"
#include "platform/message_box.h"
#include "support/packed_file.h"

namespace signin_test {

// The platform keeps the address of this object, so the recorder must stay where it is until the
// destructor has cleared both hooks.
output_recorder::output_recorder() {
  platform::set_debug_sink(&output_recorder::on_trace, this);
  platform::set_message_presenter(&output_recorder::on_message, this);
}

output_recorder::~output_recorder() {
  platform::set_debug_sink(nullptr, nullptr);
  platform::set_message_presenter(nullptr, nullptr);
}

// The lock is needed because a trace may come from another thread while the test reads the list.
void output_recorder::on_trace(void* self, const char* line) {
  auto* recorder = static_cast<output_recorder*>(self);
  std::lock_guard<std::mutex> guard(recorder->lock_);
  recorder->traces_.emplace_back(line);
}

// Stores caption, text and style joined by bars, with style 0 ending in |0, and returns IDOK at
// once so that the caller goes on as if the box had been confirmed.
int output_recorder::on_message(void* self, const char* caption, const char* text, unsigned style) {
  auto* recorder = static_cast<output_recorder*>(self);
  std::lock_guard<std::mutex> guard(recorder->lock_);
  recorder->messages_.push_back(std::string(caption) + "|" + text + "|" + std::to_string(style));
  return platform::IDOK;
}

// Returns a copy made under the lock, so the caller can walk through it while new lines arrive.
std::vector<std::string> output_recorder::traces() const {
  std::lock_guard<std::mutex> guard(lock_);
  return traces_;
}

// Counts lines equal to the whole text; traced_anywhere is the one that looks for a part of a
// line.
std::size_t output_recorder::trace_count(const std::string& line) const {
  std::lock_guard<std::mutex> guard(lock_);
  std::size_t n = 0;
  for (const auto& t : traces_) n += t == line;
  return n;
}

bool output_recorder::traced_anywhere(const std::string& text) const {
  std::lock_guard<std::mutex> guard(lock_);
  for (const auto& t : traces_)
    if (t.find(text) != std::string::npos) return true;
  return false;
}

std::vector<std::string> output_recorder::messages() const {
  std::lock_guard<std::mutex> guard(lock_);
  return messages_;
}

// The old directory and variable are saved before either is changed, and both throws come before a
// change has taken effect, so a failed constructor leaves nothing to restore there.
signin_env::signin_env() {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) throw std::runtime_error("getcwd failed");
  saved_cwd_ = cwd;
  // Copied into a string because the setenv below may invalidate the pointer. The flag tells an
  // unset variable from an empty one.
  if (const char* old = std::getenv("TARSEL_PROGRAM_DIR")) {
    had_program_dir_ = true;
    saved_program_dir_ = old;
  }
  if (chdir(dir.path().c_str()) != 0) throw std::runtime_error("chdir failed");
  setenv("TARSEL_PROGRAM_DIR", dir.path().c_str(), 1);
  // Makes the data directory exist even in a test that writes no list.
  dir.write("data/.keep", "");
  host.set_module(MODULE_HERALD, &herald);
  host.set_module(MODULE_DATABASE, &database);
  write_config("http://127.0.0.1:9/");
}

// This body runs before the members are destroyed, so the process has left the temporary directory
// by the time dir goes away.
signin_env::~signin_env() {
  if (chdir(saved_cwd_.c_str()) != 0) {
    // Nothing sensible to do in a destructor; the next test makes its own.
  }
  if (had_program_dir_)
    setenv("TARSEL_PROGRAM_DIR", saved_program_dir_.c_str(), 1);
  else
    unsetenv("TARSEL_PROGRAM_DIR");
}

// Writes the whole file anew, so a later call replaces all earlier settings, and arguments left
// out fall back to their defaults.
void signin_env::write_config(const std::string& web_server, const std::string& data_host,
                              const std::string& guest_user, const std::string& guest_password) {
  dir.write("general.cfg", "[login]\nserver=0\n\n[install]\nweb_server=" + web_server +
                               "\nweb_site=" + web_server + "\ndata_host=" + data_host +
                               "\nguest_user=" + guest_user + "\nguest_password=" + guest_password +
                               "\nhttp_timeout=5\n");
}

std::vector<int> signin_env::broadcast_codes() const {
  std::vector<int> codes;
  for (const auto& b : host.broadcasts()) codes.push_back(b.first);
  return codes;
}

std::size_t signin_env::broadcast_count(int code) const {
  std::size_t n = 0;
  for (const auto& b : host.broadcasts()) n += b.first == code;
  return n;
}

// Polls every 5 ms and gives up after about 10 seconds. count is the total since the host was
// made, not the number of new broadcasts, so a total already reached returns true at once.
bool signin_env::wait_for_broadcasts(int code, std::size_t count) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (broadcast_count(code) < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Each row becomes 40 bytes: code in 0 to 9, name in 10 to 37, extra in 38 and 39 with the low
// byte first, so 300 is stored as 2C 01. Short texts are padded with zeros and long ones cut; a
// code of 10 bytes or a name of 28 has no terminator.
std::string list_content(const std::vector<list_row>& rows) {
  std::string out;
  for (const list_row& row : rows) {
    char record[40] = {};
    std::memcpy(record, row.code.data(), std::min<std::size_t>(row.code.size(), 10));
    std::memcpy(record + 10, row.name.data(), std::min<std::size_t>(row.name.size(), 28));
    record[38] = static_cast<char>(row.extra & 0xff);
    record[39] = static_cast<char>(row.extra >> 8);
    out.append(record, sizeof record);
  }
  return out;
}

// Throws on failure, so a test cannot go on with a broken fixture. Empty content is allowed and
// gives a container of size 0.
std::string pack(const std::string& content, std::uint64_t packed_time) {
  std::vector<std::uint8_t> packed;
  if (!pack_content(reinterpret_cast<const std::uint8_t*>(content.data()), content.size(), packed_time, &packed))
    throw std::runtime_error("pack_content failed");
  return std::string(packed.begin(), packed.end());
}

std::string packed_list(const std::vector<list_row>& rows, std::uint64_t packed_time) {
  return pack(list_content(rows), packed_time);
}

namespace {
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// Decodes %41 to 4 * 16 + 1 = 65, the letter A. A percent sign without two hex digits after it is
// copied as it is, and + is not turned into a space.
std::string percent_decode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}
}  // namespace

// Splits at & and = before decoding, so an escaped separator stays inside its value:
// user=a%26b&mac= gives user a&b and an empty mac. A part without = is dropped, a repeated name
// keeps its last value, and a target without ? gives an empty map.
std::map<std::string, std::string> query_of(const std::string& target) {
  std::map<std::string, std::string> out;
  const std::size_t q = target.find('?');
  if (q == std::string::npos) return out;
  std::string query = target.substr(q + 1);
  std::size_t start = 0;
  // start may equal the size after a trailing &, which yields one empty part that is dropped.
  // After the last part start is size + 1, and that ends the loop.
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(start, end - start);
    const std::size_t eq = pair.find('=');
    if (eq != std::string::npos) out[percent_decode(pair.substr(0, eq))] = percent_decode(pair.substr(eq + 1));
    start = end + 1;
  }
  return out;
}

}  // namespace signin_test
