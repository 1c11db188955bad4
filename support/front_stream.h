// front_stream: an answer of http_front.h sent in chunks as its producer
// makes them (Transfer-Encoding: chunked), for answers that last, such as
// an event stream.
//
// The producer writes from any thread; the front takes what was written on
// its poll thread and sends it without ever waiting for the producer. A
// producer that writes more than the client takes is cut off once
// `max_backlog` bytes wait unsent: the stream closes and write() answers
// false, so that a page that stopped reading holds only that much memory.
//
// Ending: finish() sends the last chunk; the stream also ends when the
// client goes away, when the backlog overflows, or when the front stops.
// Either way the callback given to on_close runs once (on the thread that
// ended the stream, without the stream's lock held), and every later
// write() answers false.
//
// Thread safety: every member may be called from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

class front_stream {
 public:
  // `wake` tells the front that bytes wait; it is called with the stream's
  // lock held and never after the stream closed.
  front_stream(std::size_t max_backlog, std::function<void()> wake);
  front_stream(const front_stream&) = delete;
  front_stream& operator=(const front_stream&) = delete;

  // Queues `bytes` as one chunk (nothing for an empty text). False when the
  // stream has ended (then nothing is queued).
  bool write(std::string_view bytes);
  // Queues the last chunk; the answer is complete once it has been sent.
  void finish();
  bool is_open() const;
  // `f` runs once when the stream ends; at once when it already has.
  void on_close(std::function<void()> f);

  // For the front: the bytes waiting (chunk-encoded), whether the last
  // chunk is among them, and whether the stream was closed.
  std::string take(bool* last, bool* closed);
  // For the front: ends the stream (the client went away, or the front
  // stops).
  void close();

 private:
  mutable std::mutex lock_;
  std::size_t max_backlog_;
  std::function<void()> wake_;
  std::function<void()> on_close_;
  std::string pending_;
  bool finished_ = false;
  bool closed_ = false;
};
