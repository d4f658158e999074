#include "platform/net.h"

// The socket flows are written once; the few lines where Winsock and BSD sockets differ are the
// shim below: making, closing and accepting a socket that no child inherits, the receive
// time-out, the address options of the listener and what an error means.
#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>

#include <climits>
#else
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

namespace zelk::platform {
namespace {

#ifdef _WIN32

using NativeSocket = SOCKET;
using AddressLength = int;
using IoLength = int;

IoLength io_length(std::size_t size) { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }
NativeSocket native(SocketHandle handle) { return static_cast<SOCKET>(handle); }
SocketHandle handle_of(SOCKET socket) {
  return socket == INVALID_SOCKET ? no_socket : static_cast<SocketHandle>(socket);
}

// Winsock is started once for the process and never cleaned up: sockets live until it ends.
bool winsock_ready() {
  static const bool ready = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

void forbid_inheritance(SOCKET socket) {
  SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
}

SocketHandle open_tcp_socket() {
  if (!winsock_ready()) return no_socket;
  // Overlapped, as socket() makes them: Wine honours the receive time-out only on those. Blocking
  // calls work on them all the same.
  constexpr DWORD flags = WSA_FLAG_OVERLAPPED;
  SOCKET socket = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, flags | WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET) {
    // Systems without the flag: make the socket, then take the inherit flag off.
    socket = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, flags);
    if (socket != INVALID_SOCKET) forbid_inheritance(socket);
  }
  return handle_of(socket);
}

SocketHandle accept_connection(SocketHandle listener) {
  const SOCKET socket = ::accept(native(listener), nullptr, nullptr);
  // The accepted socket copies the listener's attributes; make sure of the one that matters.
  if (socket != INVALID_SOCKET) forbid_inheritance(socket);
  return handle_of(socket);
}

void close_socket(SocketHandle handle) { ::closesocket(native(handle)); }

// Without it, another program's socket that sets SO_REUSEADDR could bind the same address and
// take connections meant for us. No address-reuse option of our own: a held port stays held.
void claim_address(SocketHandle handle) {
  const BOOL exclusive = TRUE;
  (void)::setsockopt(native(handle), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                     sizeof(exclusive));
}

bool set_receive_timeout_ms(SocketHandle handle, long long ms) {
  const DWORD value = ms > LONG_MAX ? LONG_MAX : static_cast<DWORD>(ms);
  return ::setsockopt(native(handle), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&value),
                      sizeof(value)) == 0;
}

// Winsock calls are not interrupted by signals.
bool interrupted() { return false; }
bool timed_out() { return WSAGetLastError() == WSAETIMEDOUT; }
constexpr int send_flags = 0;
constexpr int shut_send = SD_SEND;

#else

using NativeSocket = int;
using AddressLength = socklen_t;
using IoLength = std::size_t;

IoLength io_length(std::size_t size) { return size; }
NativeSocket native(SocketHandle handle) { return static_cast<int>(handle); }
SocketHandle handle_of(int fd) { return fd < 0 ? no_socket : fd; }

SocketHandle open_tcp_socket() { return handle_of(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP)); }

SocketHandle accept_connection(SocketHandle listener) {
  return handle_of(::accept4(native(listener), nullptr, nullptr, SOCK_CLOEXEC));
}

void close_socket(SocketHandle handle) { ::close(native(handle)); }

// This only lets us bind over connections of an earlier instance that linger in TIME_WAIT
// (Windows allows that by default); a port that another socket listens on still cannot be bound,
// so the single-instance claim keeps its meaning.
void claim_address(SocketHandle handle) {
  const int on = 1;
  ::setsockopt(native(handle), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
}

bool set_receive_timeout_ms(SocketHandle handle, long long ms) {
  timeval value{};
  value.tv_sec = static_cast<time_t>(ms / 1000);
  value.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  return ::setsockopt(native(handle), SOL_SOCKET, SO_RCVTIMEO, &value, sizeof(value)) == 0;
}

bool interrupted() { return errno == EINTR; }
bool timed_out() { return errno == EAGAIN || errno == EWOULDBLOCK; }
// MSG_NOSIGNAL: a peer that has gone away is a failed write, not a SIGPIPE for the process.
constexpr int send_flags = MSG_NOSIGNAL;
constexpr int shut_send = SHUT_WR;

#endif

sockaddr_in loopback_address(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

void Socket::close() {
  if (handle_ != no_socket) close_socket(release());
}

Received Stream::receive(char* buffer, std::size_t capacity) {
  for (;;) {
    const auto got = ::recv(native(socket_.get()), buffer, io_length(capacity), 0);
    if (got > 0) return {ReceiveStatus::data, static_cast<std::size_t>(got)};
    if (got == 0) return {ReceiveStatus::end, 0};
    if (interrupted()) continue;
    if (timed_out()) return {ReceiveStatus::timed_out, 0};
    return {ReceiveStatus::failed, 0};
  }
}

bool Stream::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto sent = ::send(native(socket_.get()), bytes.data(), io_length(bytes.size()), send_flags);
    if (sent < 0) {
      if (interrupted()) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void Stream::shutdown_send() { ::shutdown(native(socket_.get()), shut_send); }

bool Stream::set_receive_timeout(std::chrono::milliseconds timeout) {
  return set_receive_timeout_ms(socket_.get(), timeout.count() < 0 ? 0 : timeout.count());
}

std::uint16_t Listener::port() const {
  sockaddr_in address{};
  AddressLength length = sizeof(address);
  if (::getsockname(native(socket_.get()), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

std::optional<Stream> Listener::accept() {
  for (;;) {
    const SocketHandle connection = accept_connection(socket_.get());
    if (connection != no_socket) return Stream(connection);
    if (!interrupted()) return std::nullopt;
  }
}

std::optional<Listener> listen_on_loopback(std::uint16_t port) {
  Listener listener(open_tcp_socket());
  if (!listener.valid()) return std::nullopt;
  claim_address(listener.native_handle());
  const sockaddr_in address = loopback_address(port);
  const NativeSocket socket = native(listener.native_handle());
  if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return std::nullopt;
  if (::listen(socket, listen_backlog) != 0) return std::nullopt;
  return listener;
}

std::optional<Stream> connect_to_loopback(std::uint16_t port) {
  Stream stream(open_tcp_socket());
  if (!stream.valid()) return std::nullopt;
  const sockaddr_in address = loopback_address(port);
  if (::connect(native(stream.native_handle()), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    return std::nullopt;
  return stream;
}

}  // namespace zelk::platform
