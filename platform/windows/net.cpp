#include "platform/net.h"

#include <windows.h>
#include <winsock2.h>

#include <climits>

namespace zelk::platform {
namespace {

SOCKET socket_of(SocketHandle handle) { return static_cast<SOCKET>(handle); }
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

sockaddr_in loopback_address(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

void forbid_inheritance(SOCKET socket) {
  SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
}

SOCKET new_tcp_socket() {
  if (!winsock_ready()) return INVALID_SOCKET;
  // Overlapped, as socket() makes them: Wine honours the receive time-out only on those. Blocking
  // calls work on them all the same.
  constexpr DWORD flags = WSA_FLAG_OVERLAPPED;
  SOCKET socket = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, flags | WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET) {
    // Systems without the flag: make the socket, then take the inherit flag off.
    socket = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, flags);
    if (socket != INVALID_SOCKET) forbid_inheritance(socket);
  }
  return socket;
}

}  // namespace

Received Stream::receive(char* buffer, std::size_t capacity) {
  const int length = capacity > INT_MAX ? INT_MAX : static_cast<int>(capacity);
  const int got = ::recv(socket_of(handle_), buffer, length, 0);
  if (got > 0) return {ReceiveStatus::data, static_cast<std::size_t>(got)};
  if (got == 0) return {ReceiveStatus::end, 0};
  if (WSAGetLastError() == WSAETIMEDOUT) return {ReceiveStatus::timed_out, 0};
  return {ReceiveStatus::failed, 0};
}

bool Stream::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const int length = bytes.size() > INT_MAX ? INT_MAX : static_cast<int>(bytes.size());
    const int sent = ::send(socket_of(handle_), bytes.data(), length, 0);
    if (sent == SOCKET_ERROR) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void Stream::shutdown_send() { ::shutdown(socket_of(handle_), SD_SEND); }

bool Stream::set_receive_timeout(std::chrono::milliseconds timeout) {
  const DWORD ms = timeout.count() <= 0         ? 0
                   : timeout.count() > LONG_MAX ? LONG_MAX
                                                : static_cast<DWORD>(timeout.count());
  return ::setsockopt(socket_of(handle_), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof(ms)) == 0;
}

void Stream::close() {
  if (handle_ != no_socket) ::closesocket(socket_of(release()));
}

std::uint16_t Listener::port() const {
  sockaddr_in address{};
  int length = sizeof(address);
  if (::getsockname(socket_of(handle_), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

std::optional<Stream> Listener::accept() {
  const SOCKET socket = ::accept(socket_of(handle_), nullptr, nullptr);
  if (socket == INVALID_SOCKET) return std::nullopt;
  // The accepted socket copies the listener's attributes; make sure of the one that matters.
  forbid_inheritance(socket);
  return Stream(handle_of(socket));
}

void Listener::close() {
  if (handle_ != no_socket) ::closesocket(socket_of(release()));
}

std::optional<Listener> listen_on_loopback(std::uint16_t port) {
  const SOCKET socket = new_tcp_socket();
  if (socket == INVALID_SOCKET) return std::nullopt;
  Listener listener(handle_of(socket));
  // Without it, another program's socket that sets SO_REUSEADDR could bind the same address and
  // take connections meant for us. No address-reuse option of our own: a held port stays held.
  const BOOL exclusive = TRUE;
  (void)::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                     sizeof(exclusive));
  const sockaddr_in address = loopback_address(port);
  if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return std::nullopt;
  if (::listen(socket, listen_backlog) != 0) return std::nullopt;
  return listener;
}

std::optional<Stream> connect_to_loopback(std::uint16_t port) {
  const SOCKET socket = new_tcp_socket();
  if (socket == INVALID_SOCKET) return std::nullopt;
  Stream stream(handle_of(socket));
  const sockaddr_in address = loopback_address(port);
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return std::nullopt;
  return stream;
}

}  // namespace zelk::platform
