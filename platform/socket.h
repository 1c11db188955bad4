// TCP sockets for the servers of this system: a listening socket on one
// address, non-blocking connections, one wait on many sockets at once, and
// a wake-up that another thread can raise to end such a wait early.
//
// Every call answers a plain result and never throws. Handles are owned by
// whoever received them and are closed with close_socket (or by the
// socket_waker's destructor).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

using socket_handle = std::intptr_t;
inline constexpr socket_handle no_socket = -1;

// Binds `address` (numeric, IPv4 or IPv6) and `port` (0: a free one) and
// listens, non-blocking. no_socket on failure; `*bound_port` the port.
socket_handle listen_tcp(const std::string& address, int port, int backlog, int* bound_port) noexcept;

// Takes one waiting connection from `listener`: non-blocking, not
// inherited by child processes, with Nagle's algorithm off (an answer
// leaves at once instead of waiting for the peer's delayed
// acknowledgement). no_socket when none is waiting. `*remote` is the peer's
// numeric address.
socket_handle accept_tcp(socket_handle listener, std::string* remote) noexcept;

// Outcome of one receive or send on a non-blocking socket.
enum class io_result { done, would_block, closed, failed };

// Receives up to `size` bytes; `*got` the count (done), 0 otherwise.
io_result receive_some(socket_handle s, char* buffer, std::size_t size, std::size_t* got) noexcept;
// Sends up to `size` bytes without raising a signal on a closed peer;
// `*sent` the count.
io_result send_some(socket_handle s, const char* data, std::size_t size, std::size_t* sent) noexcept;
// No more sending; what the peer sends can still be read.
void shutdown_sending(socket_handle s) noexcept;
void close_socket(socket_handle s) noexcept;

// One socket of a wait: what is wanted, and after the wait what happened.
struct socket_wait {
  socket_handle handle = no_socket;
  bool want_read = false;
  bool want_write = false;
  bool readable = false;  // also set on end of stream
  bool writable = false;
  bool broken = false;    // an error or the peer hung up
};

// Waits until one of `sockets` is ready or `timeout_ms` passed (-1: no
// limit). The count of ready sockets, 0 on timeout, -1 on failure
// (an interrupted wait counts as a timeout).
int wait_sockets(std::vector<socket_wait>& sockets, int timeout_ms) noexcept;

// A handle that a wait can include (want_read) and that any thread can
// raise, to end that wait early. Raising it several times before it is
// drained counts once.
class socket_waker {
 public:
  socket_waker() noexcept;
  ~socket_waker();
  socket_waker(const socket_waker&) = delete;
  socket_waker& operator=(const socket_waker&) = delete;

  bool valid() const noexcept { return read_end_ != no_socket; }
  socket_handle handle() const noexcept { return read_end_; }
  void raise() noexcept;
  void drain() noexcept;  // on the waiting thread, after the wait saw it

 private:
  socket_handle read_end_ = no_socket;
  socket_handle write_end_ = no_socket;
};

}  // namespace platform
