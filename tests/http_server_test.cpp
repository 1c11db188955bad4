// The loopback test peers, checked with a raw socket client so that what
// they put on the wire (status, headers, body length, how the connection
// ends) is seen exactly, independent of any HTTP client library.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include "tests/http_server.h"
#include "tests/nginx_harness.h"
#include "tests/test_support/scratch_dir.h"

namespace {

using test_support::http_fault;
using test_support::http_test_server;

// talk() picks the value from its last recv: 0 gives closed, ECONNRESET gives reset, and any other
// error, the expired wait included, gives silent.
enum class ending { closed, reset, silent };  // FIN, RST, nothing within the wait

// What talk() saw on the wire. When connected is false nothing else was filled in, so end still
// reads closed; status stays 0 until a complete head has arrived.
struct raw_answer {
  bool connected = false;
  std::string bytes;  // everything received
  ending end = ending::closed;
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// Returns a descriptor the caller must close, or -1 whether socket() or connect() failed. Tests
// also use that -1 as the sign that nobody listens on the port any more.
int connect_to(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    fd = -1;
  }
  return fd;
}

// Splits bytes at the first blank line. Without one (silence, or a head cut short) status, headers
// and body keep their defaults. The body is taken raw, so the framing of a chunked answer stays in
// it.
void parse(raw_answer* a) {
  const std::size_t end = a->bytes.find("\r\n\r\n");
  if (end == std::string::npos) return;
  // Keeping the CRLF of the last header line means the loop below finds a line end for each line.
  // In "HTTP/1.1 200 OK\r\nA: b\r\n\r\n" the blank line is found at 21, so head has 23 bytes; the
  // one header runs from 17 to 21, and the next start, 23, ends the loop.
  std::string head = a->bytes.substr(0, end + 2);
  a->body = a->bytes.substr(end + 4);
  // "HTTP/1.1 " is nine characters long, so the code starts at offset 9; atoi stops at the space
  // after it.
  if (head.compare(0, 5, "HTTP/") == 0) a->status = std::atoi(head.c_str() + 9);
  std::size_t line = head.find("\r\n") + 2;
  while (line < head.size()) {
    std::size_t next = head.find("\r\n", line);
    std::string h = head.substr(line, next - line);
    std::size_t colon = h.find(':');
    if (colon != std::string::npos) {
      std::string name = h.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // Skips the spaces after the colon. A header with nothing else there is still entered, with
      // an empty value, so count() can tell it from an absent one.
      std::size_t value = h.find_first_not_of(' ', colon + 1);
      // A name that occurs twice keeps its last value.
      a->headers[name] = value == std::string::npos ? "" : h.substr(value);
    }
    line = next + 2;
  }
}

// Sends `request` and reads until the peer closes, resets, or `wait_ms`
// pass without a byte; with `fd_out` the connection is left open for the caller.
raw_answer talk(int port, const std::string& request, int wait_ms = 5000, int* fd_out = nullptr) {
  raw_answer a;
  int fd = connect_to(port);
  if (fd < 0) return a;
  a.connected = true;
  // Splits milliseconds into seconds and microseconds: 300 becomes {0, 300000}, 5000 becomes {5,
  // 0}. The limit applies to each recv, not to the whole exchange, so a slow answer goes on as
  // long as bytes keep coming.
  timeval limit{wait_ms / 1000, (wait_ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
  // would end the test process.
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  char buffer[4096];
  for (;;) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      a.bytes.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    // errno means something only when recv returned -1, so the orderly end (0) is tested first.
    if (n == 0) a.end = ending::closed;
    else if (errno == ECONNRESET) a.end = ending::reset;
    else a.end = ending::silent;
    break;
  }
  // From here the caller owns the descriptor, even if the peer has already ended the connection.
  // After a failed connect *fd_out is left untouched, which is why callers start it at -1.
  if (fd_out) *fd_out = fd;
  else close(fd);
  parse(&a);
  return a;
}

// "Connection: close" makes the server end the connection after its answer, so talk() returns at
// once instead of waiting out its limit. Each line in extra_headers must bring its own CRLF,
// because the blank line that ends the head follows directly.
std::string get(const std::string& target, const std::string& extra_headers = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extra_headers + "\r\n";
}

// The digits 0 to 9 ten times over, so the byte at offset i is i % 10. Slices that start a
// multiple of ten apart look alike; Content-Range tells those apart.
std::string hundred_bytes() {
  std::string body;
  for (int i = 0; i < 100; ++i) body.push_back(static_cast<char>('0' + i % 10));
  return body;
}

TEST(http_test_server, answers_ranges_like_a_file_server) {
  http_test_server server;
  ASSERT_TRUE(server.ok());
  const std::string body = hundred_bytes();
  server.put("/r.bin", body);
  // Expected values follow from a length of 100: "95-200" is clipped to 95-99, five bytes, and
  // "-7" starts at 100 - 7 = 93. An empty content_range also matches an absent header, since
  // operator[] yields "" for it.
  struct row {
    const char* range;  // nullptr: no Range header
    int status;
    std::string body;
    const char* content_range;
  } rows[] = {
      {nullptr, 200, body, ""},
      {"bytes=0-18", 206, body.substr(0, 19), "bytes 0-18/100"},
      {"bytes=90-", 206, body.substr(90), "bytes 90-99/100"},
      {"bytes=95-200", 206, body.substr(95), "bytes 95-99/100"},
      {"bytes=-7", 206, body.substr(93), "bytes 93-99/100"},
      {"bytes=100-", 416, "", "bytes */100"},
      {"bytes=0-1,5-6", 200, body, ""},
      {"bytes=5-2", 416, "", ""},  // refused by httplib itself
      {"pages=1-2", 416, "", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.range ? r.range : "(no range)");
    raw_answer a = talk(server.port(), get("/r.bin", r.range ? std::string("Range: ") + r.range + "\r\n" : ""));
    EXPECT_EQ(a.status, r.status);
    EXPECT_EQ(a.body, r.body);
    EXPECT_EQ(a.headers["content-length"], std::to_string(r.body.size()));
    EXPECT_EQ(a.headers["content-range"], r.content_range);
  }
}

TEST(http_test_server, serves_a_directory_but_nothing_outside_it) {
  test_support::scratch_dir dir;
  // secret.txt lies right beside the served root, so a ".." that got resolved would really reach
  // it and the 404s below would fail.
  dir.write("root/data/a.bin", "inside");
  dir.write("secret.txt", "outside");
  dir.write("root/empty.bin", "");
  http_test_server server(dir / "root");
  ASSERT_TRUE(server.ok());
  server.put("/data/a.bin", "memory wins");

  EXPECT_EQ(talk(server.port(), get("/data/a.bin")).body, "memory wins");
  // Removing the in-memory resource uncovers the file of the same path.
  server.remove("/data/a.bin");
  EXPECT_EQ(talk(server.port(), get("/data/a.bin")).body, "inside");
  raw_answer empty = talk(server.port(), get("/empty.bin"));
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.headers["content-length"], "0");
  EXPECT_EQ(talk(server.port(), get("/data/missing.bin")).status, 404);
  // The path exists but is a directory, and find_body() accepts regular files only.
  EXPECT_EQ(talk(server.port(), get("/data")).status, 404);
  EXPECT_EQ(talk(server.port(), get("/../secret.txt")).status, 404);
  // "%2e%2e" is ".." once decoded; the check for such segments runs on the decoded path, so the
  // escaped form is refused as well.
  EXPECT_EQ(talk(server.port(), get("/data/%2e%2e/../secret.txt")).status, 404);
}

TEST(http_test_server, records_each_request_as_sent) {
  http_test_server server;
  ASSERT_TRUE(server.ok());
  // The key is the decoded path, which the request below spells "/a%20b".
  server.put("/a b", "x");
  EXPECT_EQ(server.request_count(), 0u);
  talk(server.port(), get("/a%20b?x=%41", "Range: bytes=0-0\r\nX-Twice: 1\r\nx-twice: 2\r\n"));
  // Nothing is stored at /other. The request is recorded all the same, because recording happens
  // before routing and does not depend on the answer.
  talk(server.port(), "HEAD /other HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/a%20b?x=%41");
  EXPECT_EQ(requests[0].path, "/a b");
  EXPECT_EQ(requests[0].header("range"), "bytes=0-0");
  EXPECT_EQ(requests[0].header_count("X-TWICE"), 2u);
  EXPECT_FALSE(requests[0].has_header("Pragma"));
  // httplib adds this entry to the request's headers itself; record() has to leave it out.
  EXPECT_FALSE(requests[0].has_header("REMOTE_ADDR"));
  EXPECT_EQ(requests[1].method, "HEAD");
  EXPECT_EQ(server.request_count("/a b"), 1u);
  EXPECT_EQ(server.request_count("/other"), 1u);
  server.clear_requests();
  EXPECT_EQ(server.request_count(), 0u);
}

TEST(http_test_server, injects_each_fault_as_documented) {
  http_test_server server;
  ASSERT_TRUE(server.ok());
  const std::string body = hundred_bytes();
  server.put("/f.bin", body);
  struct row {
    http_fault fault;
    const char* range;
    int status;
    std::string body;
    const char* content_length;  // nullptr: header must be absent
    ending end;
  } rows[] = {
      {http_fault::not_found, nullptr, 404, "", "0", ending::closed},
      {http_fault::server_error, nullptr, 500, "", "0", ending::closed},
      {http_fault::short_body, nullptr, 200, body.substr(0, 50), "100", ending::closed},
      {http_fault::short_body, "bytes=0-19", 206, body.substr(0, 10), "20", ending::closed},
      {http_fault::reset, nullptr, 200, body.substr(0, 50), "100", ending::reset},
      {http_fault::ignore_range, "bytes=10-19", 200, body, "100", ending::closed},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.fault));
    // Without a count the fault stays for every request, until the next row's inject() replaces
    // it.
    server.inject("/f.bin", r.fault);
    raw_answer a = talk(server.port(), get("/f.bin", r.range ? std::string("Range: ") + r.range + "\r\n" : ""));
    EXPECT_EQ(a.status, r.status);
    if (r.end == ending::reset) {
      // A reset may throw away bytes that had not been read yet.
      EXPECT_LE(a.body.size(), r.body.size());
      // Whatever did arrive must still be a prefix of the expected half.
      EXPECT_EQ(a.body, r.body.substr(0, a.body.size()));
    } else {
      EXPECT_EQ(a.body, r.body);
    }
    if (r.content_length) EXPECT_EQ(a.headers["content-length"], r.content_length);
    else EXPECT_EQ(a.headers.count("content-length"), 0u);
    EXPECT_EQ(a.end, r.end);
  }

  server.inject("/f.bin", http_fault::no_content_length);
  raw_answer chunked = talk(server.port(), get("/f.bin"));
  EXPECT_EQ(chunked.status, 200);
  EXPECT_EQ(chunked.headers.count("content-length"), 0u);
  EXPECT_EQ(chunked.headers["transfer-encoding"], "chunked");
  // parse() leaves the chunk framing in the body, so the content is searched for, not compared. It
  // can be found in one piece because the server writes it with a single call.
  EXPECT_NE(chunked.body.find(body), std::string::npos);
}

TEST(http_test_server, scripted_replies_trickles_and_endless_bodies) {
  http_test_server server;
  ASSERT_TRUE(server.ok());
  server.put("/f.bin", "abcdef");

  // A script wins over the resource, with its status, headers and body.
  server.script("/f.bin", {302, "", {{"Location", "/g.bin"}}});
  // talk() does not follow redirects, so the 302 itself is seen.
  raw_answer moved = talk(server.port(), get("/f.bin"));
  EXPECT_EQ(moved.status, 302);
  EXPECT_EQ(moved.headers["location"], "/g.bin");
  server.script("/f.bin", {200, "<html>busy</html>", {}});
  raw_answer page = talk(server.port(), get("/f.bin"));
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, "<html>busy</html>");
  server.unscript("/f.bin");
  EXPECT_EQ(talk(server.port(), get("/f.bin")).body, "abcdef");

  // A trickle still delivers the whole body, one byte at a time.
  server.set_trickle_interval_ms(1);
  // A count of 1 uses the fault up on this request. At 1 ms a byte the six bytes take a few
  // milliseconds; the default of 200 ms would make it over a second.
  server.inject("/f.bin", http_fault::trickle, 1);
  raw_answer slow = talk(server.port(), get("/f.bin"));
  EXPECT_EQ(slow.status, 200);
  EXPECT_EQ(slow.body, "abcdef");

  // The endless bodies go on past anything a client would take.
  for (http_fault fault : {http_fault::endless_body, http_fault::endless_chunked}) {
    SCOPED_TRACE(static_cast<int>(fault));
    server.inject("/f.bin", fault, 1);
    // talk() reads until the peer ends or falls silent, which an endless body does not do, so this
    // loop reads by hand and stops after 4 MiB.
    int fd = connect_to(server.port());
    ASSERT_GE(fd, 0);
    const std::string request = get("/f.bin");
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string head;
    std::size_t received = 0;
    char buffer[65536];
    while (received < (4u << 20)) {
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      ASSERT_GT(n, 0);
      // Keeps just the start of the stream, which holds the headers; each append adds at most 4096
      // bytes.
      if (head.size() < 4096) head.append(buffer, static_cast<std::size_t>(std::min<ssize_t>(n, 4096)));
      received += static_cast<std::size_t>(n);
    }
    // Leaving is what ends the answer: the server's next write fails and its provider gives up.
    close(fd);
    // 4 GiB is 4 * 2^30 = 4294967296. The names are matched in the server's own spelling, as
    // parse() has not lowered them.
    if (fault == http_fault::endless_body) EXPECT_NE(head.find("Content-Length: 4294967296"), std::string::npos);
    else EXPECT_NE(head.find("Transfer-Encoding: chunked"), std::string::npos);
  }
}

TEST(http_test_server, a_fault_given_a_count_wears_off) {
  http_test_server server;
  ASSERT_TRUE(server.ok());
  server.put("/c.bin", "abcdef");
  // The first request takes the count from 2 to 1, the second to 0, which erases the fault, so the
  // third is answered normally.
  server.inject("/c.bin", http_fault::server_error, 2);
  EXPECT_EQ(talk(server.port(), get("/c.bin")).status, 500);
  EXPECT_EQ(talk(server.port(), get("/c.bin")).status, 500);
  EXPECT_EQ(talk(server.port(), get("/c.bin")).status, 200);
  server.inject("/c.bin", http_fault::not_found);
  // The fault above has no count and would never wear off; none erases it.
  server.inject("/c.bin", http_fault::none);
  EXPECT_EQ(talk(server.port(), get("/c.bin")).status, 200);
}

TEST(http_test_server, a_stall_sends_nothing_more_until_released) {
  http_test_server server;
  ASSERT_TRUE(server.ok());
  server.put("/s.bin", hundred_bytes());

  server.inject("/s.bin", http_fault::stall_before_headers);
  int fd = -1;
  // The 300 ms of silence end talk() but not the connection, which stays open in fd so that its
  // end can be watched after the release.
  raw_answer before = talk(server.port(), get("/s.bin"), 300, &fd);
  EXPECT_EQ(before.end, ending::silent);
  EXPECT_EQ(before.bytes, "");
  EXPECT_EQ(server.stalled_count(), 1u);
  server.release_stalls();
  char byte;
  // The socket still carries the 300 ms limit from talk(); a longer one gives the released server
  // time to close.
  timeval limit{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  // 0 means an orderly close with no byte before it; a timeout or a reset would give -1.
  EXPECT_EQ(recv(fd, &byte, 1, 0), 0) << "released: closed without an answer";
  close(fd);

  server.inject("/s.bin", http_fault::stall_in_body);
  raw_answer inside = talk(server.port(), get("/s.bin"), 300, &fd);
  EXPECT_EQ(inside.end, ending::silent);
  EXPECT_EQ(inside.headers["content-length"], "100");
  // Half of the 100 bytes announced in Content-Length.
  EXPECT_EQ(inside.body.size(), 50u);
  EXPECT_EQ(server.stalled_count(), 1u);
  server.release_stalls();
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  EXPECT_EQ(recv(fd, &byte, 1, 0), 0) << "released: closed before the rest";
  close(fd);
}

TEST(http_test_server, destructor_ends_a_stall_and_stops_listening) {
  int port = 0;
  int fd = -1;
  {
    http_test_server server;
    ASSERT_TRUE(server.ok());
    port = server.port();
    server.put("/s.bin", "0123456789");
    server.inject("/s.bin", http_fault::stall_before_headers);
    // Leaves a request stalled when the block ends. The destructor must wake it, or joining the
    // server's threads would wait for the stall's own 60 second limit.
    talk(port, get("/s.bin"), 200, &fd);
  }
  close(fd);
  // The port was noted before the server went away; a refused connect shows that its listening
  // socket is gone.
  int again = connect_to(port);
  EXPECT_LT(again, 0);
  if (again >= 0) close(again);
}

TEST(nginx_harness, serves_the_directory_and_logs_what_was_asked) {
  test_support::scratch_dir dir;
  const std::string body = hundred_bytes();
  dir.write("data/a.bin", body);
  dir.write("empty.bin", "");
  int port = 0;
  {
    test_support::nginx_harness nginx(dir.path());
    ASSERT_TRUE(nginx.ok()) << nginx.error_text();
    port = nginx.port();
    EXPECT_EQ(nginx.base_url(), "http://127.0.0.1:" + std::to_string(port) + "/");

    raw_answer whole = talk(port, get("/data/a.bin"));
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, body);
    raw_answer part = talk(port, get("/data/a.bin?v=%41", "Range: bytes=0-18\r\nPragma: no-cache\r\n"));
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, body.substr(0, 19));
    EXPECT_EQ(talk(port, get("/data/none.bin")).status, 404);
    raw_answer empty = talk(port, get("/empty.bin"));
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.headers["content-length"], "0");

    // Four requests were made above: the whole file, the range, the missing file and the empty
    // one. The log is then checked by position, in the order they were sent.
    auto logged = nginx.wait_for_requests(4);
    ASSERT_EQ(logged.size(), 4u);
    EXPECT_EQ(logged[0].path, "/data/a.bin");
    EXPECT_FALSE(logged[0].has_header("Range"));
    EXPECT_EQ(logged[1].target, "/data/a.bin?v=%41");
    EXPECT_EQ(logged[1].header("Range"), "bytes=0-18");
    EXPECT_EQ(logged[1].header("Pragma"), "no-cache");
    EXPECT_FALSE(logged[1].has_header("Cache-Control"));
  }
  int again = connect_to(port);
  EXPECT_LT(again, 0) << "nginx still listens after the harness ended";
  if (again >= 0) close(again);
}

}  // namespace
