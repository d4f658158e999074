#pragma once
// TCP on the IPv4 loopback: the single-instance listener, its connections and the handoff client.
// Sockets are blocking unless switched to non-blocking use (the bridge's event loop), and never
// inherited by child processes.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace zelk::platform {

// `would_block`: only on a non-blocking socket, when nothing has arrived yet.
enum class ReceiveStatus { data, end, timed_out, failed, would_block };

enum class SendStatus { sent, would_block, failed };

struct Sent {
  SendStatus status = SendStatus::failed;
  std::size_t size = 0;  // bytes taken, only with `sent` (may be fewer than offered)
};

struct Received {
  ReceiveStatus status = ReceiveStatus::failed;
  std::size_t size = 0;  // bytes stored, only with `data`
};

// What a connection offers: a real socket, or an in-memory stand-in in tests.
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Waits for at least one byte, the end of the stream, the receive time-out or an error.
  virtual Received receive(char* buffer, std::size_t capacity) = 0;
  // Writes every byte or fails.
  virtual bool write_all(std::string_view bytes) = 0;
  // Writes what the connection takes now, without waiting for room.
  virtual Sent send_now(std::string_view bytes) = 0;
  // Sends the end of the stream; receiving still works.
  virtual void shutdown_send() = 0;
  // Applies to every later receive; zero means no time-out.
  virtual bool set_receive_timeout(std::chrono::milliseconds timeout) = 0;
};

// The reader's buffer: a line, its line feed included, must fit in it.
inline constexpr std::size_t line_reader_capacity = 8192;

enum class LineStatus { line, end, failed };

struct Line {
  LineStatus status = LineStatus::failed;
  // With `line`: the bytes up to and including the line feed, or up to the end of the stream.
  // Valid until the next read_line.
  std::string_view text;
};

// Reads lines through one fixed buffer. A line that does not fit is a failure, so no client can
// make us hold more than the buffer.
class LineReader {
 public:
  explicit LineReader(ByteStream& stream) : stream_(stream) {}
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  Line read_line() {
    if (failed_) return {LineStatus::failed, {}};
    std::size_t scanned = start_;
    for (;;) {
      if (const void* found = std::memchr(buffer_ + scanned, '\n', end_ - scanned)) {
        const std::size_t stop = static_cast<const char*>(found) - buffer_ + 1;
        return take(stop);
      }
      if (at_end_) return end_ > start_ ? take(end_) : Line{LineStatus::end, {}};
      if (start_ > 0) {
        std::memmove(buffer_, buffer_ + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
      }
      if (end_ == line_reader_capacity) {
        // Full and no line feed: the line still fits if the stream ends right here.
        char more = 0;
        if (stream_.receive(&more, 1).status != ReceiveStatus::end) return fail();
        at_end_ = true;
        continue;
      }
      scanned = end_;
      const Received got = stream_.receive(buffer_ + end_, line_reader_capacity - end_);
      if (got.status == ReceiveStatus::end) {
        at_end_ = true;
      } else if (got.status == ReceiveStatus::data && got.size > 0) {
        end_ += got.size;
      } else {
        return fail();
      }
    }
  }

 private:
  Line take(std::size_t stop) {
    const Line line{LineStatus::line, std::string_view(buffer_ + start_, stop - start_)};
    start_ = stop;
    return line;
  }
  Line fail() {
    failed_ = true;
    return {LineStatus::failed, {}};
  }

  ByteStream& stream_;
  char buffer_[line_reader_capacity];
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;
  bool failed_ = false;
};

// The OS handle: a file descriptor on Linux, a SOCKET on Windows; -1 when there is none.
using SocketHandle = std::intptr_t;
inline constexpr SocketHandle no_socket = -1;

// Owns one socket: move-only, and closes it when destroyed.
class Socket {
 public:
  Socket() = default;
  explicit Socket(SocketHandle handle) : handle_(handle) {}
  Socket(Socket&& other) noexcept : handle_(other.release()) {}
  Socket& operator=(Socket&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = other.release();
    }
    return *this;
  }
  ~Socket() { close(); }

  bool valid() const { return handle_ != no_socket; }
  SocketHandle get() const { return handle_; }
  void close();
  // Gives the socket up without closing it.
  SocketHandle release() {
    const SocketHandle handle = handle_;
    handle_ = no_socket;
    return handle;
  }

 private:
  SocketHandle handle_ = no_socket;
};

// One TCP connection. Move-only; closes its socket when destroyed.
class Stream final : public ByteStream {
 public:
  Stream() = default;
  explicit Stream(SocketHandle handle) : socket_(handle) {}

  bool valid() const { return socket_.valid(); }
  SocketHandle native_handle() const { return socket_.get(); }

  Received receive(char* buffer, std::size_t capacity) override;
  bool write_all(std::string_view bytes) override;
  Sent send_now(std::string_view bytes) override;
  void shutdown_send() override;
  bool set_receive_timeout(std::chrono::milliseconds timeout) override;
  // From now on receive and send_now return at once when nothing can move; write_all is then not
  // to be used.
  bool set_nonblocking();
  void close() { socket_.close(); }

 private:
  friend class Listener;  // its accept_now hands out streams that are non-blocking already
  Socket socket_;
  bool nonblocking_ = false;
};

enum class AcceptStatus { accepted, would_block, failed };

struct Accepted {
  AcceptStatus status = AcceptStatus::failed;
  Stream stream;  // only with `accepted`: non-blocking, like the listener
};

// A listening socket on 127.0.0.1. Move-only; closes its socket when destroyed.
class Listener {
 public:
  Listener() = default;
  explicit Listener(SocketHandle handle) : socket_(handle) {}

  bool valid() const { return socket_.valid(); }
  SocketHandle native_handle() const { return socket_.get(); }
  // The bound port (useful after listening on port 0); 0 when unknown.
  std::uint16_t port() const;
  // Waits for the next connection; nothing when accepting failed.
  std::optional<Stream> accept();
  // After set_nonblocking: the next waiting connection, or that none waits.
  Accepted accept_now();
  bool set_nonblocking();
  // Linux: a connection is handed to accept only once its first bytes (or its end) have arrived,
  // or after a second without; elsewhere nothing happens and the result is false.
  bool defer_accept_until_data();
  void close() { socket_.close(); }
  // Gives the socket up without closing it, to code that wraps it again.
  SocketHandle release() { return socket_.release(); }

 private:
  Socket socket_;
};

inline constexpr int listen_backlog = 128;

// Binds 127.0.0.1:`port` (0: any free port) and listens with a backlog of 128. Fails when another
// socket holds the port.
std::optional<Listener> listen_on_loopback(std::uint16_t port);
// Connects to 127.0.0.1:`port`, with the system's own time limit.
std::optional<Stream> connect_to_loopback(std::uint16_t port);

// How many files and sockets the process may hold open; nothing where the system sets no such
// limit (Windows).
std::optional<std::size_t> open_file_limit();

// Which sockets a poller reports: ready to be read (data, the end or an error is there), or to be
// written.
enum class Interest { read, write, none };

struct Readiness {
  std::uint64_t token = 0;
  bool readable = false;  // also set at a hang-up or an error, which the next receive reports
  bool writable = false;
};

// Waits on many sockets at once: epoll on Linux, WSAPoll on Windows. Level-triggered: a socket is
// reported on every wait for as long as it is ready.
class Poller {
 public:
  Poller();
  ~Poller();
  Poller(const Poller&) = delete;
  Poller& operator=(const Poller&) = delete;

  bool valid() const;
  bool add(SocketHandle socket, std::uint64_t token, Interest interest);
  bool change(SocketHandle socket, std::uint64_t token, Interest interest);
  // The socket stays open but is no longer watched.
  void remove(SocketHandle socket);
  // The socket is about to be closed (closing takes an epoll entry away by itself).
  void forget(SocketHandle socket);
  // Waits until a socket is ready or `timeout` has passed (negative: no limit) and replaces `ready`
  // with what is ready; false when waiting failed.
  bool wait(std::chrono::milliseconds timeout, std::vector<Readiness>& ready);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zelk::platform
