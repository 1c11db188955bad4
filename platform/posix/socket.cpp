#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace platform {

namespace {

int fd_of(socket_handle s) { return static_cast<int>(s); }

std::string address_text(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {0};
  if (address.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
  else if (address.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
  return text;
}

}  // namespace

socket_handle listen_tcp(const std::string& address, int port, int backlog, int* bound_port) noexcept {
  try {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (port < 0 || port > 65535 || getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
      return no_socket;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
      fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
      if (fd < 0) continue;
      const int yes = 1;
      setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, backlog) != 0) {
        ::close(fd);
        fd = -1;
      }
    }
    freeaddrinfo(found);
    if (fd < 0) return no_socket;
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
      ::close(fd);
      return no_socket;
    }
    if (bound_port)
      *bound_port = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6&>(bound).sin6_port)
                                                : ntohs(reinterpret_cast<sockaddr_in&>(bound).sin_port);
    return fd;
  } catch (...) {
    return no_socket;
  }
}

socket_handle accept_tcp(socket_handle listener, std::string* remote) noexcept {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  const int fd = ::accept4(fd_of(listener), reinterpret_cast<sockaddr*>(&address), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return no_socket;
  const int yes = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  try {
    if (remote) *remote = address_text(address);
  } catch (...) {
    ::close(fd);
    return no_socket;
  }
  return fd;
}

io_result receive_some(socket_handle s, char* buffer, std::size_t size, std::size_t* got) noexcept {
  *got = 0;
  const ssize_t n = ::recv(fd_of(s), buffer, size, 0);
  if (n > 0) {
    *got = static_cast<std::size_t>(n);
    return io_result::done;
  }
  if (n == 0) return io_result::closed;
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return io_result::would_block;
  return io_result::failed;
}

io_result send_some(socket_handle s, const char* data, std::size_t size, std::size_t* sent) noexcept {
  *sent = 0;
  const ssize_t n = ::send(fd_of(s), data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n >= 0) {
    *sent = static_cast<std::size_t>(n);
    return io_result::done;
  }
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return io_result::would_block;
  return io_result::failed;
}

void shutdown_sending(socket_handle s) noexcept { ::shutdown(fd_of(s), SHUT_WR); }

void close_socket(socket_handle s) noexcept {
  if (s != no_socket) ::close(fd_of(s));
}

int wait_sockets(std::vector<socket_wait>& sockets, int timeout_ms) noexcept {
  try {
    std::vector<pollfd> fds(sockets.size());
    for (std::size_t i = 0; i < sockets.size(); ++i) {
      short events = 0;
      if (sockets[i].want_read) events |= POLLIN;
      if (sockets[i].want_write) events |= POLLOUT;
      fds[i] = {fd_of(sockets[i].handle), events, 0};
    }
    const int n = ::poll(fds.data(), fds.size(), timeout_ms);
    if (n < 0) return errno == EINTR ? 0 : -1;
    for (std::size_t i = 0; i < sockets.size(); ++i) {
      const short r = fds[i].revents;
      sockets[i].readable = (r & (POLLIN | POLLHUP)) != 0;
      sockets[i].writable = (r & POLLOUT) != 0;
      sockets[i].broken = (r & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    }
    return n;
  } catch (...) {
    return -1;
  }
}

socket_waker::socket_waker() noexcept {
  const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd >= 0) read_end_ = write_end_ = fd;
}

socket_waker::~socket_waker() {
  if (read_end_ != no_socket) ::close(fd_of(read_end_));
}

void socket_waker::raise() noexcept {
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(fd_of(write_end_), &one, sizeof one);
}

void socket_waker::drain() noexcept {
  std::uint64_t count = 0;
  [[maybe_unused]] ssize_t n = ::read(fd_of(read_end_), &count, sizeof count);
}

}  // namespace platform
