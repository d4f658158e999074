#include "platform/net.h"

// The socket flows are written once; the few lines where Winsock and BSD sockets differ are the
// shim below: making, closing and accepting a socket that no child inherits, the receive
// time-out, non-blocking mode, waiting on many sockets, the address options of the listener and
// what an error means.
#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>

#include <climits>
#include <unordered_map>
#else
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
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

SocketHandle accept_nonblocking(SocketHandle listener) { return accept_connection(listener); }

bool make_nonblocking(SocketHandle handle) {
  u_long on = 1;
  return ::ioctlsocket(native(handle), FIONBIO, &on) == 0;
}

// Winsock gives an accepted socket the listener's mode; made sure of all the same, as it is cheap.
bool make_accepted_nonblocking(SocketHandle handle) { return make_nonblocking(handle); }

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
bool would_block() { return WSAGetLastError() == WSAEWOULDBLOCK; }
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

SocketHandle accept_nonblocking(SocketHandle listener) {
  return handle_of(::accept4(native(listener), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
}

bool make_nonblocking(SocketHandle handle) {
  const int flags = ::fcntl(native(handle), F_GETFL);
  return flags >= 0 && ::fcntl(native(handle), F_SETFL, flags | O_NONBLOCK) == 0;
}

// accept4 made it so.
bool make_accepted_nonblocking(SocketHandle) { return true; }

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
// The same codes: on a non-blocking socket they mean that nothing can move now.
bool would_block() { return timed_out(); }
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
    if (nonblocking_ && would_block()) return {ReceiveStatus::would_block, 0};
    if (timed_out()) return {ReceiveStatus::timed_out, 0};
    return {ReceiveStatus::failed, 0};
  }
}

Sent Stream::send_now(std::string_view bytes) {
  for (;;) {
    const auto sent = ::send(native(socket_.get()), bytes.data(), io_length(bytes.size()), send_flags);
    if (sent >= 0) return {SendStatus::sent, static_cast<std::size_t>(sent)};
    if (interrupted()) continue;
    if (would_block()) return {SendStatus::would_block, 0};
    return {SendStatus::failed, 0};
  }
}

bool Stream::set_nonblocking() {
  nonblocking_ = make_nonblocking(socket_.get());
  return nonblocking_;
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

Accepted Listener::accept_now() {
  for (;;) {
    const SocketHandle connection = accept_nonblocking(socket_.get());
    if (connection != no_socket) {
      Accepted accepted{AcceptStatus::accepted, Stream(connection)};
      accepted.stream.nonblocking_ = make_accepted_nonblocking(connection);
      return accepted;
    }
    if (interrupted()) continue;
    return {would_block() ? AcceptStatus::would_block : AcceptStatus::failed, Stream()};
  }
}

bool Listener::set_nonblocking() { return make_nonblocking(socket_.get()); }

bool Listener::defer_accept_until_data() {
#ifdef _WIN32
  return false;
#else
  const int seconds = 1;
  return ::setsockopt(native(socket_.get()), IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof(seconds)) == 0;
#endif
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

#ifdef _WIN32

std::optional<std::size_t> open_file_limit() { return std::nullopt; }

// WSAPoll takes the whole set on every call; the bridge watches a few hundred sockets at most.
struct Poller::State {
  std::vector<WSAPOLLFD> sockets;
  std::vector<std::uint64_t> tokens;
  std::unordered_map<SOCKET, std::size_t> index;
};

namespace {
SHORT poll_events(Interest interest) {
  return interest == Interest::read ? POLLRDNORM : interest == Interest::write ? POLLWRNORM : 0;
}
}  // namespace

Poller::Poller() : state_(std::make_unique<State>()) {}
Poller::~Poller() = default;
bool Poller::valid() const { return winsock_ready(); }

bool Poller::add(SocketHandle socket, std::uint64_t token, Interest interest) {
  if (state_->index.count(native(socket))) return false;
  state_->index[native(socket)] = state_->sockets.size();
  state_->sockets.push_back(WSAPOLLFD{native(socket), poll_events(interest), 0});
  state_->tokens.push_back(token);
  return true;
}

bool Poller::change(SocketHandle socket, std::uint64_t token, Interest interest) {
  const auto found = state_->index.find(native(socket));
  if (found == state_->index.end()) return false;
  state_->sockets[found->second].events = poll_events(interest);
  state_->tokens[found->second] = token;
  return true;
}

void Poller::remove(SocketHandle socket) {
  const auto found = state_->index.find(native(socket));
  if (found == state_->index.end()) return;
  const std::size_t at = found->second;
  state_->index.erase(found);
  if (at + 1 != state_->sockets.size()) {
    state_->sockets[at] = state_->sockets.back();
    state_->tokens[at] = state_->tokens.back();
    state_->index[state_->sockets[at].fd] = at;
  }
  state_->sockets.pop_back();
  state_->tokens.pop_back();
}

void Poller::forget(SocketHandle socket) { remove(socket); }

bool Poller::wait(std::chrono::milliseconds timeout, std::vector<Readiness>& ready) {
  ready.clear();
  const int ms = timeout.count() < 0 ? -1 : timeout.count() > INT_MAX ? INT_MAX : static_cast<int>(timeout.count());
  if (state_->sockets.empty()) {
    Sleep(ms < 0 ? INFINITE : static_cast<DWORD>(ms));
    return true;
  }
  const int count = ::WSAPoll(state_->sockets.data(), static_cast<ULONG>(state_->sockets.size()), ms);
  if (count < 0) return false;
  for (std::size_t i = 0; i < state_->sockets.size() && ready.size() < static_cast<std::size_t>(count); ++i) {
    const SHORT seen = state_->sockets[i].revents;
    if (seen == 0) continue;
    const bool broken = (seen & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    ready.push_back({state_->tokens[i], (seen & POLLRDNORM) != 0 || broken, (seen & POLLWRNORM) != 0 || broken});
  }
  return true;
}

#else

std::optional<std::size_t> open_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::size_t>(limit.rlim_cur);
}

struct Poller::State {
  int epoll = -1;
  std::vector<epoll_event> events = std::vector<epoll_event>(256);
};

namespace {
bool control(int epoll, int operation, SocketHandle socket, std::uint64_t token, Interest interest) {
  epoll_event event{};
  event.events = interest == Interest::read ? EPOLLIN : interest == Interest::write ? EPOLLOUT : 0u;
  event.data.u64 = token;
  return ::epoll_ctl(epoll, operation, native(socket), &event) == 0;
}
}  // namespace

Poller::Poller() : state_(std::make_unique<State>()) { state_->epoll = ::epoll_create1(EPOLL_CLOEXEC); }
Poller::~Poller() {
  if (state_->epoll >= 0) ::close(state_->epoll);
}
bool Poller::valid() const { return state_->epoll >= 0; }

bool Poller::add(SocketHandle socket, std::uint64_t token, Interest interest) {
  return control(state_->epoll, EPOLL_CTL_ADD, socket, token, interest);
}
bool Poller::change(SocketHandle socket, std::uint64_t token, Interest interest) {
  return control(state_->epoll, EPOLL_CTL_MOD, socket, token, interest);
}
void Poller::remove(SocketHandle socket) { (void)::epoll_ctl(state_->epoll, EPOLL_CTL_DEL, native(socket), nullptr); }
// The sockets here are never duplicated, so their close ends their epoll entries too.
void Poller::forget(SocketHandle) {}

bool Poller::wait(std::chrono::milliseconds timeout, std::vector<Readiness>& ready) {
  ready.clear();
  const int ms = timeout.count() < 0 ? -1 : timeout.count() > INT32_MAX ? INT32_MAX : static_cast<int>(timeout.count());
  int count = 0;
  do {
    count = ::epoll_wait(state_->epoll, state_->events.data(), static_cast<int>(state_->events.size()), ms);
  } while (count < 0 && errno == EINTR);
  if (count < 0) return false;
  for (int i = 0; i < count; ++i) {
    const epoll_event& event = state_->events[static_cast<std::size_t>(i)];
    const bool broken = (event.events & (EPOLLERR | EPOLLHUP)) != 0;
    ready.push_back({event.data.u64, (event.events & EPOLLIN) != 0 || broken, (event.events & EPOLLOUT) != 0 || broken});
  }
  return true;
}

#endif

}  // namespace zelk::platform
