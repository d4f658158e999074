// The process behind a listening port, found and ended as the uninstall does it, with child
// processes of this test as the holders (each on a port of its own the system picked).
#include "platform/port_holder.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace zelk::platform {
namespace {

using namespace std::chrono_literals;

TEST(PortHolder, ListeningSocketsOfTheProcTable) {
  const std::string table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:BAC4 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 123456 1 0 100 0 0 "
      "10 0\n"
      "   1: 00000000:223D 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 777 1 0 100 0 0 10 "
      "0\n"
      // A connection, not a listener.
      "   2: 0100007F:BAC4 0100007F:D2F0 01 00000000:00000000 00:00000000 00000000  1000        0 999 1 0 20 4 30 10 "
      "-1\n"
      "   3: 0100007F:BAC4 00000000:0000 0A\n"
      "   4: nonsense:BAC4 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 5 1\n";
  const std::vector<ProcListeningSocket> sockets = listening_sockets_in(table);
  ASSERT_EQ(sockets.size(), 2u);
  EXPECT_EQ(sockets[0].address, 0x7F000001u);
  EXPECT_EQ(sockets[0].port, 47812);
  EXPECT_EQ(sockets[0].uid, 1000u);
  EXPECT_EQ(sockets[0].inode, 123456u);
  EXPECT_EQ(sockets[1].address, 0u);
  EXPECT_EQ(sockets[1].port, 8765);
  EXPECT_EQ(sockets[1].uid, 0u);
  EXPECT_EQ(sockets[1].inode, 777u);
}

enum class OnTerm { ends, ignores };

struct Holder {
  pid_t pid = 0;
  std::uint16_t port = 0;
  pid_t engine = 0;  // the child it started, or 0
};

void write_number(int fd, long value) { (void)!::write(fd, &value, sizeof value); }

long read_number(int fd) {
  long value = 0;
  return ::read(fd, &value, sizeof value) == sizeof value ? value : 0;
}

// A child that listens on 127.0.0.1 and waits; with `engine`, it starts a process of its own that
// ignores the close request and ends a little after its parent has ended, as a web engine's process does.
Holder start_holder(OnTerm on_term, bool engine) {
  int report[2];
  if (::pipe(report) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    if (on_term == OnTerm::ignores) ::signal(SIGUSR2, SIG_IGN);
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ::_exit(2);
    }
    pid_t engine_pid = 0;
    if (engine) {
      int alive[2];
      if (::pipe(alive) != 0) ::_exit(2);
      engine_pid = ::fork();
      if (engine_pid == 0) {
        ::signal(SIGUSR2, SIG_IGN);
        ::close(listener);
        ::close(alive[1]);
        char byte;
        while (::read(alive[0], &byte, 1) != 0) {
        }
        ::usleep(300 * 1000);
        ::_exit(0);
      }
      ::close(alive[0]);
    }
    write_number(report[1], ntohs(address.sin_port));
    write_number(report[1], engine_pid);
    for (;;) ::pause();
  }
  ::close(report[1]);
  Holder holder{pid, static_cast<std::uint16_t>(read_number(report[0])), static_cast<pid_t>(read_number(report[0]))};
  ::close(report[0]);
  return holder;
}

// Whether the process has ended; collected when it has (this test is the parent or the reaper).
bool ended(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == pid; }

Path this_program() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
  return Path(std::string(path, length > 0 ? static_cast<std::size_t>(length) : 0));
}

TEST(PortHolder, EndsTheHolderOfThePortAndWaitsForWhatItStarted) {
  // Orphans come to this process, so that the engine's end can be seen.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const struct {
    const char* name;
    OnTerm on_term;
    bool engine;
    bool same_program;
    std::chrono::milliseconds limit;
    PortHolderEnd outcome;
    bool holder_ended;
  } cases[] = {
      {"ends on the close request", OnTerm::ends, false, true, 10s, PortHolderEnd::ended, true},
      {"its engine outlives it a little and is waited for", OnTerm::ends, true, true, 10s, PortHolderEnd::ended, true},
      {"does not end", OnTerm::ignores, false, true, 300ms, PortHolderEnd::still_running, false},
      {"another program on the port is left alone", OnTerm::ends, false, false, 10s, PortHolderEnd::none, false},
  };
  for (const auto& c : cases) {
    const Holder holder = start_holder(c.on_term, c.engine);
    ASSERT_GT(holder.pid, 0) << c.name;
    ASSERT_NE(holder.port, 0) << c.name;
    const Path program = c.same_program ? this_program() : Path("/bin/sh");
    EXPECT_EQ(end_port_holder(holder.port, program, c.limit), c.outcome) << c.name;
    const bool holder_gone = ended(holder.pid);
    EXPECT_EQ(holder_gone, c.holder_ended) << c.name;
    if (holder.engine != 0) {
      EXPECT_TRUE(ended(holder.engine)) << c.name << ": returned before the engine's process ended";
    }
    if (!holder_gone) {
      ::kill(holder.pid, SIGKILL);
      ::waitpid(holder.pid, nullptr, 0);
    } else {
      EXPECT_EQ(end_port_holder(holder.port, program, 10s), PortHolderEnd::none) << c.name << ": the port is free";
    }
  }
}

}  // namespace
}  // namespace zelk::platform
