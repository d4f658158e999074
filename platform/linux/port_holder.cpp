// The process behind a listening loopback port, from /proc, ended through pidfds: a pidfd names
// one process even after its id is free again, and it turns readable when the process ends, also
// while its parent has not collected it yet.
#include "platform/port_holder.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string>

#include "platform/files.h"

namespace zelk::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t loopback_address = 0x7F000001;
constexpr std::string_view listen_state = "0A";

std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(line.find(' ', start), line.size());
    fields.push_back(line.substr(start, end - start));
    at = end;
  }
  return fields;
}

template <typename Number>
std::optional<Number> number_in(std::string_view text, int base) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<ProcListeningSocket> socket_in(std::string_view line) {
  // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode ...
  const std::vector<std::string_view> fields = fields_of(line);
  if (fields.size() < 10 || fields[3] != listen_state) return std::nullopt;
  const std::size_t colon = fields[1].find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  // The address is the network-order word as this machine reads it; the port is in host order.
  const auto address = number_in<std::uint32_t>(fields[1].substr(0, colon), 16);
  const auto port = number_in<std::uint16_t>(fields[1].substr(colon + 1), 16);
  const auto uid = number_in<std::uint32_t>(fields[7], 10);
  const auto inode = number_in<std::uint64_t>(fields[9], 10);
  if (!address || !port || !uid || !inode) return std::nullopt;
  return ProcListeningSocket{ntohl(*address), *port, *uid, *inode};
}

std::vector<int> process_ids() {
  std::vector<int> ids;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return ids;
  while (const dirent* entry = ::readdir(proc)) {
    if (const auto id = number_in<int>(entry->d_name, 10)) ids.push_back(*id);
  }
  ::closedir(proc);
  return ids;
}

std::string proc_path(int pid, const char* name) { return "/proc/" + std::to_string(pid) + "/" + name; }

std::string link_text(const std::string& link) {
  char buffer[4096];
  const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
  return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

bool holds_socket(int pid, std::uint64_t inode) {
  const std::string folder = proc_path(pid, "fd");
  DIR* fds = ::opendir(folder.c_str());
  if (fds == nullptr) return false;
  const std::string wanted = "socket:[" + std::to_string(inode) + "]";
  bool found = false;
  while (const dirent* entry = ::readdir(fds)) {
    if (entry->d_name[0] != '.' && link_text(folder + "/" + entry->d_name) == wanted) {
      found = true;
      break;
    }
  }
  ::closedir(fds);
  return found;
}

// The same program file, or the same path when that file has been replaced or deleted since the
// process started (a package upgrade), which the link then says.
bool runs_program(int pid, const Path& program) {
  const std::string exe = proc_path(pid, "exe");
  struct stat running {};
  struct stat wanted {};
  if (::stat(exe.c_str(), &running) == 0 && ::stat(program.c_str(), &wanted) == 0 && running.st_dev == wanted.st_dev &&
      running.st_ino == wanted.st_ino) {
    return true;
  }
  return link_text(exe) == program.string() + " (deleted)";
}

// The parent's id from /proc/PID/stat: "PID (NAME) STATE PPID ...", where NAME may hold anything.
std::optional<int> parent_of(int pid) {
  const std::optional<std::string> stat = read_file(Path(proc_path(pid, "stat")));
  if (!stat) return std::nullopt;
  const std::size_t name_end = stat->rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  const std::vector<std::string_view> fields = fields_of(std::string_view(*stat).substr(name_end + 1));
  return fields.size() >= 2 ? number_in<int>(fields[1], 10) : std::nullopt;
}

int open_pidfd(int pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// The pidfds of the processes waited for, closed with it.
struct PidFds {
  std::vector<int> fds;
  PidFds() = default;
  PidFds(const PidFds&) = delete;
  PidFds& operator=(const PidFds&) = delete;
  ~PidFds() {
    for (const int fd : fds) ::close(fd);
  }
};

struct Holder {
  int pid = 0;
  std::uint64_t inode = 0;
};

std::optional<Holder> find_holder(std::uint16_t port, const Path& program) {
  const std::optional<std::string> table = read_file(Path("/proc/net/tcp"));
  if (!table) return std::nullopt;
  const int self = static_cast<int>(::getpid());
  for (const ProcListeningSocket& socket : listening_sockets_in(*table)) {
    if (socket.port != port || socket.uid != ::geteuid()) continue;
    if (socket.address != loopback_address && socket.address != 0) continue;
    for (const int pid : process_ids()) {
      if (pid != self && holds_socket(pid, socket.inode)) {
        if (!runs_program(pid, program)) return std::nullopt;
        return Holder{pid, socket.inode};
      }
    }
  }
  return std::nullopt;
}

// Until every pidfd has turned readable (its process ended) or the deadline has passed.
bool wait_for_ends(const PidFds& processes, Clock::time_point deadline) {
  std::vector<pollfd> waiting;
  for (const int fd : processes.fds) waiting.push_back({fd, POLLIN, 0});
  while (!waiting.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    const int ready = ::poll(waiting.data(), waiting.size(), static_cast<int>(left));
    if (ready < 0 && errno != EINTR) return false;
    std::erase_if(waiting, [](const pollfd& entry) { return entry.revents != 0; });
  }
  return true;
}

}  // namespace

std::vector<ProcListeningSocket> listening_sockets_in(std::string_view proc_net_tcp) {
  std::vector<ProcListeningSocket> sockets;
  while (!proc_net_tcp.empty()) {
    const std::size_t end = std::min(proc_net_tcp.find('\n'), proc_net_tcp.size());
    if (const auto socket = socket_in(proc_net_tcp.substr(0, end))) sockets.push_back(*socket);
    proc_net_tcp.remove_prefix(std::min(end + 1, proc_net_tcp.size()));
  }
  return sockets;
}

PortHolderEnd end_port_holder(std::uint16_t port, const Path& program, std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  const std::optional<Holder> holder = find_holder(port, program);
  if (!holder) return PortHolderEnd::none;
  PidFds processes;
  const int pidfd = open_pidfd(holder->pid);
  if (pidfd < 0) return errno == ESRCH ? PortHolderEnd::none : PortHolderEnd::still_running;
  processes.fds.push_back(pidfd);
  // Opened first, then checked: the pidfd is the holder itself, not a process that took its id.
  if (!holds_socket(holder->pid, holder->inode)) return PortHolderEnd::none;
  // Its web engine's processes may still write into the data folder after the instance has gone.
  for (const int pid : process_ids()) {
    if (parent_of(pid) != holder->pid) continue;
    const int child = open_pidfd(pid);
    if (child < 0) continue;
    processes.fds.push_back(child);
    if (parent_of(pid) != holder->pid) {
      ::close(child);
      processes.fds.pop_back();
    }
  }
  if (::syscall(SYS_pidfd_send_signal, pidfd, SIGUSR2, nullptr, 0) != 0 && errno != ESRCH) {
    return PortHolderEnd::still_running;
  }
  return wait_for_ends(processes, deadline) ? PortHolderEnd::ended : PortHolderEnd::still_running;
}

}  // namespace zelk::platform
