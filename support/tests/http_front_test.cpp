// The bounded front on 127.0.0.1 with handlers of the test's own: which
// connection makes room when an address is full, and answers of known
// length streamed from a producer that is asked for more only as the
// client takes it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "support/http_front.h"

#include "tests/test_support/loopback_client.h"

namespace {


void send_text(int fd, const std::string& text) { send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

// Everything until the server closes.
std::string read_to_end(int fd) {
  std::string got;
  char buffer[65536];
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
  return got;
}

// One answer with a Content-Length: its head and body; empty when the
// connection ended first.
std::string read_answer(int fd) {
  std::string got;
  char buffer[65536];
  for (;;) {
    const std::size_t end = got.find("\r\n\r\n");
    if (end != std::string::npos) {
      const std::size_t at = got.find("Content-Length: ");
      const std::size_t length = at < end ? std::stoul(got.substr(at + 16, 20)) : 0;
      if (got.size() >= end + 4 + length) return got;
    }
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return {};
    got.append(buffer, static_cast<std::size_t>(n));
  }
}

int status_of(const std::string& answer) {
  return answer.compare(0, 9, "HTTP/1.1 ") == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

const std::string half_head = "GET /ok HTTP/1.1\r\nHost: x\r\n";
const std::string keep_alive = "GET /ok HTTP/1.1\r\nHost: x\r\n\r\n";
const std::string hold = "GET /hold HTTP/1.1\r\nHost: x\r\n\r\n";

// "/hold" is answered once the test lets it go; "/ok" at once.
struct holding_front {
  std::mutex lock;
  std::condition_variable changed;
  int held = 0;
  bool released = false;
  http_front front;
  int port = -1;

  explicit holding_front(front_limits limits)
      : front(limits, [this](const front_request& r) { return answer(r); }, nullptr) {
    port = front.bind("127.0.0.1", 0);
    EXPECT_TRUE(front.start());
  }

  front_response answer(const front_request& r) {
    if (r.path == "/hold") {
      std::unique_lock<std::mutex> hold_on(lock);
      ++held;
      changed.notify_all();
      changed.wait(hold_on, [&] { return released; });
    }
    front_response out;
    out.body = "ok";
    return out;
  }
  void wait_held(int n) {
    std::unique_lock<std::mutex> hold_on(lock);
    changed.wait(hold_on, [&] { return held >= n; });
  }
  void release() {
    std::lock_guard<std::mutex> hold_on(lock);
    released = true;
    changed.notify_all();
  }
};

TEST(http_front, a_full_address_closes_the_head_awaited_longest_and_never_a_working_client) {
  front_limits limits;
  limits.max_connections_per_address = 4;
  limits.workers = 6;
  holding_front f(limits);
  ASSERT_GT(f.port, 0);

  // Four connections of 127.0.0.1: one being worked on, one whose request
  // completed and that is sending its next head, one that sent nothing and
  // a newer one that sent half a head.
  const int working = test_support::connect_loopback(f.port, nullptr, 20);
  send_text(working, hold);
  f.wait_held(1);
  const int kept = test_support::connect_loopback(f.port, nullptr, 20);
  send_text(kept, keep_alive);
  ASSERT_EQ(status_of(read_answer(kept)), 200);
  send_text(kept, half_head);
  const int silent = test_support::connect_loopback(f.port, nullptr, 20);
  const int half = test_support::connect_loopback(f.port, nullptr, 20);
  send_text(half, half_head);

  // Each newcomer makes room by closing, with a 503, the incomplete head
  // awaited longest: first the silent one, then the half-sent one, then
  // the first newcomer.
  const int first = test_support::connect_loopback(f.port, nullptr, 20);
  EXPECT_EQ(status_of(read_to_end(silent)), 503);
  const int second = test_support::connect_loopback(f.port, nullptr, 20);
  EXPECT_EQ(status_of(read_to_end(half)), 503);
  const int third = test_support::connect_loopback(f.port, nullptr, 20);
  EXPECT_EQ(status_of(read_to_end(first)), 503);

  // The working client and the one sending its next head were never cut.
  send_text(kept, "\r\n");
  EXPECT_EQ(status_of(read_answer(kept)), 200);
  f.release();
  EXPECT_EQ(status_of(read_answer(working)), 200);
  send_text(second, keep_alive);
  EXPECT_EQ(status_of(read_answer(second)), 200);

  // Now three idle between requests and one fresh: a newcomer closes the
  // fresh one, though the idle ones waited longer.
  const int fourth = test_support::connect_loopback(f.port, nullptr, 20);
  EXPECT_EQ(status_of(read_to_end(third)), 503);
  send_text(fourth, keep_alive);
  EXPECT_EQ(status_of(read_answer(fourth)), 200);
  // With every connection idle after its requests, the one idle longest
  // (kept, answered first) is closed silently, as an idle connection may be.
  const int fifth = test_support::connect_loopback(f.port, nullptr, 20);
  EXPECT_EQ(read_to_end(kept), "");
  send_text(fifth, keep_alive);
  EXPECT_EQ(status_of(read_answer(fifth)), 200);
  for (int fd : {working, kept, silent, half, first, second, third, fourth, fifth}) close(fd);
}

TEST(http_front, with_every_connection_of_an_address_working_a_newcomer_is_refused) {
  front_limits limits;
  limits.max_connections_per_address = 2;
  limits.workers = 3;
  holding_front f(limits);
  const int a = test_support::connect_loopback(f.port, nullptr, 20);
  const int b = test_support::connect_loopback(f.port, nullptr, 20);
  send_text(a, hold);
  send_text(b, hold);
  f.wait_held(2);
  const int c = test_support::connect_loopback(f.port, nullptr, 20);
  EXPECT_EQ(status_of(read_to_end(c)), 503);
  f.release();
  EXPECT_EQ(status_of(read_answer(a)), 200);
  EXPECT_EQ(status_of(read_answer(b)), 200);
  for (int fd : {a, b, c}) close(fd);
}

// A stream of `length` bytes of a pattern, one chunk per refill; `short_by`
// bytes fewer are written before finish(). Writes the front refused are
// counted in `*refused`.
struct pattern_producer {
  std::uint64_t length = 0;
  std::uint64_t short_by = 0;
  std::uint64_t made = 0;
  std::atomic<int>* refused = nullptr;
  std::weak_ptr<front_stream> stream;

  static char byte_at(std::uint64_t i) { return static_cast<char>((i * 131 + i / 7919) & 0xff); }
  void refill() {
    auto s = stream.lock();
    if (!s) return;
    const std::uint64_t end = length - short_by;
    std::string chunk;
    for (std::uint64_t i = made; i < end && chunk.size() < 65536; ++i) chunk += byte_at(i);
    if (!chunk.empty() && !s->write(chunk)) ++*refused;
    made += chunk.size();
    if (made == end) s->finish();
  }
};

TEST(http_front, an_answer_of_known_length_is_produced_as_the_client_takes_it) {
  front_limits limits;
  limits.max_stream_backlog = 128 * 1024;
  std::atomic<int> refused{0};
  const std::uint64_t whole = 24ull << 20;
  http_front front(
      limits,
      [&](const front_request& r) {
        auto producer = std::make_shared<pattern_producer>();
        producer->refused = &refused;
        producer->length = r.path == "/short" ? 300000 : whole;
        producer->short_by = r.path == "/short" ? 1000 : 0;
        front_response out;
        out.stream_length = static_cast<std::int64_t>(producer->length);
        out.stream = [p = producer](std::shared_ptr<front_stream> s) {
          p->stream = s;
          s->on_room([p] { p->refill(); });
        };
        return out;
      },
      nullptr);
  const int port = front.bind("127.0.0.1", 0);
  ASSERT_TRUE(front.start());

  const int fd = test_support::connect_loopback(port, nullptr, 20);
  send_text(fd, "GET /whole HTTP/1.1\r\nHost: x\r\n\r\n");
  const std::string answer = read_answer(fd);
  const std::size_t body = answer.find("\r\n\r\n") + 4;
  ASSERT_EQ(status_of(answer), 200);
  EXPECT_NE(answer.find("\r\nContent-Length: 25165824\r\n"), std::string::npos) << answer.substr(0, body);
  EXPECT_EQ(answer.find("Transfer-Encoding"), std::string::npos);
  ASSERT_EQ(answer.size() - body, whole);
  std::uint64_t wrong = 0;
  for (std::uint64_t i = 0; i < whole; ++i) wrong += answer[body + i] != pattern_producer::byte_at(i);
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(refused.load(), 0) << "asked for more than the backlog holds";
  // The connection goes on with the next request: a HEAD gets the length.
  send_text(fd, "HEAD /whole HTTP/1.1\r\nHost: x\r\n\r\n");
  std::string head;
  char c;
  while (head.find("\r\n\r\n") == std::string::npos && recv(fd, &c, 1, 0) == 1) head += c;
  EXPECT_NE(head.find("\r\nContent-Length: 25165824\r\n"), std::string::npos) << head;
  close(fd);

  // A producer that finishes short: the bytes it made, then the end of the
  // connection, so that the client sees the answer cut.
  const int cut = test_support::connect_loopback(port, nullptr, 20);
  send_text(cut, "GET /short HTTP/1.1\r\nHost: x\r\n\r\n");
  const std::string got = read_to_end(cut);
  close(cut);
  EXPECT_EQ(got.size() - (got.find("\r\n\r\n") + 4), 300000u - 1000u);
  front.stop();
}

}  // namespace
