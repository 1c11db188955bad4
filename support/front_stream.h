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
// An answer of known length (`length` not negative: a file) goes out with
// Content-Length instead of chunks, its bytes as written; the producer
// writes exactly that many (more is refused and cuts the stream off; a
// finish() after fewer sends what was written and then closes the
// connection, since the client cannot tell the answer's end otherwise).
//
// A producer that makes its answer piece by piece (a file read in chunks)
// does not need a thread of its own waiting for the client: on_room gives
// a callback that the front runs on one of its workers whenever the bytes
// waiting for the client have fallen to half the backlog, so that the
// memory a stream holds stays within the backlog however slowly its client
// reads.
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
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class front_stream {
 public:
  // `wake` tells the front that bytes wait; it is called with the stream's
  // lock held and never after the stream closed.
  // `length`: the answer's byte count when known (see above), -1 for a
  // chunked answer.
  front_stream(std::size_t max_backlog, std::function<void()> wake, std::int64_t length = -1);
  front_stream(const front_stream&) = delete;
  front_stream& operator=(const front_stream&) = delete;

  // Queues `bytes` as one chunk (nothing for an empty text). False when the
  // stream has ended, or when the bytes would pass the backlog or the
  // answer's length (then the stream is cut off); nothing is queued then.
  bool write(std::string_view bytes);
  // Queues the last chunk; the answer is complete once it has been sent.
  void finish();
  bool is_open() const;
  // `f` runs once when the stream ends; at once when it already has.
  void on_close(std::function<void()> f);
  // `refill` runs on a worker of the front soon after this call and then
  // each time at most half of the backlog waits unsent, until the stream
  // ends or finish() was called; never two at once, never with the
  // stream's lock held. Writing at most half of the backlog per call keeps
  // the stream within it. The callback is dropped when the stream ends.
  void on_room(std::function<void()> refill);
  std::size_t max_backlog() const { return max_backlog_; }

  // For the front: the bytes waiting (chunk-encoded), whether the last
  // chunk is among them, and whether the stream was closed.
  std::string take(bool* last, bool* closed);
  // For the front: ends the stream (the client went away, or the front
  // stops).
  void close();
  // For the front: the answer's length (-1: chunked), and whether a
  // finished answer of known length fell short of it.
  std::int64_t length() const { return length_; }
  bool fell_short() const;
  // For the front: whether a refill is due, `unsent` bytes being taken but
  // not yet sent; when it answers true, the front must call run_refill()
  // (on a worker) before it asks again.
  bool refill_due(std::size_t unsent);
  void run_refill();

 private:
  mutable std::mutex lock_;
  std::size_t max_backlog_;
  std::function<void()> wake_;
  std::function<void()> on_close_;
  std::shared_ptr<std::function<void()>> refill_;
  std::string pending_;
  std::int64_t length_ = -1;
  std::uint64_t written_ = 0;  // bytes of an answer of known length
  bool refilling_ = false;
  bool finished_ = false;
  bool closed_ = false;
};
