#pragma once
// The running instance as another process of the user finds it (Linux): the process that listens
// on the instance port. The uninstall asks it to end before it takes its files away.
#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/path.h"

namespace zelk::platform {

// One IPv4 socket in the listening state as /proc/net/tcp lists it: address and port in host
// order, the user it belongs to, and the inode that its descriptors name ("socket:[INODE]").
struct ProcListeningSocket {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
  std::uint32_t uid = 0;
  std::uint64_t inode = 0;
};

// The listening sockets in the text of /proc/net/tcp; a line it cannot read is left out.
std::vector<ProcListeningSocket> listening_sockets_in(std::string_view proc_net_tcp);

enum class PortHolderEnd {
  none,           // no process of this user that runs `program` listens there
  ended,          // it and the processes it had started have ended
  still_running,  // one of them was still there when `limit` was up
};

// Finds the process of this user that runs `program` and listens on 127.0.0.1:`port` (on that
// address or on every address), sends it the close request (SIGUSR2) and waits, at most `limit`,
// until it and the processes it had started (the web engine's) have ended. Another program on the
// port is left alone. The instance takes SIGUSR2 as a close request, so its page says goodbye as when its
// window is closed; a signal needs no display and reaches only the user's own processes.
PortHolderEnd end_port_holder(std::uint16_t port, const Path& program, std::chrono::milliseconds limit);

}  // namespace zelk::platform
