/*
 * Wraps TCP sockets on the IPv4 loopback address: listen_on_loopback yields a Listener, whose
 * accept gives a Stream for an incoming connection, and connect_to_loopback gives the Stream of
 * the connecting side. The sockets are created blocking. EINTR is retried in receive, write_all
 * and accept, so a signal handled midway does not look like a broken connection.
 */
#include "platform/net.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace zelk::platform {
namespace {

int fd_of(SocketHandle handle) { return static_cast<int>(handle); }

sockaddr_in loopback_address(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Close-on-exec keeps the socket out of programs that start_process spawns; an inherited listener
// would hold its port after this process ends.
int new_tcp_socket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP); }

}  // namespace

// `capacity` must be above zero: recv returns 0 for an empty buffer, which would read as the
// peer's end of stream.
Received Stream::receive(char* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t got = ::recv(fd_of(handle_), buffer, capacity, 0);
    if (got > 0) return {ReceiveStatus::data, static_cast<std::size_t>(got)};
    if (got == 0) return {ReceiveStatus::end, 0};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {ReceiveStatus::timed_out, 0};
    return {ReceiveStatus::failed, 0};
  }
}

bool Stream::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL: a peer that has gone away is a failed write, not a SIGPIPE for the process.
    const ssize_t sent = ::send(fd_of(handle_), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // send may take only a part: of 10 bytes with 4 sent, the loop goes on with the last 6. When
    // write_all returns false, some bytes may already be out.
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void Stream::shutdown_send() { ::shutdown(fd_of(handle_), SHUT_WR); }

// 1500 ms becomes 1 s and 500000 µs. Zero, which a negative timeout becomes too, lets receive wait
// without limit.
bool Stream::set_receive_timeout(std::chrono::milliseconds timeout) {
  const long long ms = timeout.count() < 0 ? 0 : timeout.count();
  timeval value{};
  value.tv_sec = static_cast<time_t>(ms / 1000);
  value.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  return ::setsockopt(fd_of(handle_), SOL_SOCKET, SO_RCVTIMEO, &value, sizeof(value)) == 0;
}

void Stream::close() {
  if (handle_ != no_socket) ::close(fd_of(release()));
}

// Asks the kernel, so it also tells which port was picked when listening on port 0. A result of 0
// means failure.
std::uint16_t Listener::port() const {
  sockaddr_in address{};
  socklen_t length = sizeof(address);
  if (::getsockname(fd_of(handle_), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

std::optional<Stream> Listener::accept() {
  for (;;) {
    const int fd = ::accept4(fd_of(handle_), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return Stream(fd);
    if (errno != EINTR) return std::nullopt;
  }
}

void Listener::close() {
  if (handle_ != no_socket) ::close(fd_of(release()));
}

std::optional<Listener> listen_on_loopback(std::uint16_t port) {
  const int fd = new_tcp_socket();
  if (fd < 0) return std::nullopt;
  Listener listener(fd);
  // On Linux this only lets us bind over connections of an earlier instance that linger in
  // TIME_WAIT (Windows allows that by default); a port that another socket listens on still
  // cannot be bound, so the single-instance claim keeps its meaning.
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  const sockaddr_in address = loopback_address(port);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return std::nullopt;
  if (::listen(fd, listen_backlog) != 0) return std::nullopt;
  return listener;
}

std::optional<Stream> connect_to_loopback(std::uint16_t port) {
  const int fd = new_tcp_socket();
  if (fd < 0) return std::nullopt;
  Stream stream(fd);
  const sockaddr_in address = loopback_address(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return std::nullopt;
  return stream;
}

}  // namespace zelk::platform
