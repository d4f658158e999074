#pragma once
// Which process listens on a loopback port, from the system's TCP table.
#include <cstdint>
#include <optional>
#include <vector>

namespace zelk::platform {

// One IPv4 socket in the listening state, its address and port in host order. The process id is
// 0 where the system cannot tell (Wine 8 for a socket that only its server holds).
struct ListeningSocket {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
  unsigned long process_id = 0;
};

// Every listening IPv4 socket of the machine (GetExtendedTcpTable); empty when the table cannot be
// read.
std::vector<ListeningSocket> listening_sockets();

// The owner of the socket that a connection to 127.0.0.1:`port` reaches among `sockets`: one on
// 127.0.0.1 itself, else one on every address. Nothing when there is none or its owner is unknown.
std::optional<unsigned long> loopback_listener_owner(const std::vector<ListeningSocket>& sockets, std::uint16_t port);

}  // namespace zelk::platform
