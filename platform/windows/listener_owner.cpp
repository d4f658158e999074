/*
 * Takes a snapshot of the IPv4 listeners, then picks from it the process that a loopback
 * connection reaches. The choice works on the list alone, without asking the system again.
 */
#include "platform/windows/listener_owner.h"

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

namespace zelk::platform {

std::vector<ListeningSocket> listening_sockets() {
  // The table may grow between asking for its size and reading it: ask again a few times.
  std::vector<unsigned char> buffer(sizeof(MIB_TCPTABLE_OWNER_PID));
  // Starts as "too small" so that the loop runs at all; if the table still does not fit after four
  // tries, the result is an empty list.
  DWORD result = ERROR_INSUFFICIENT_BUFFER;
  for (int attempt = 0; attempt < 4 && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
    DWORD size = static_cast<DWORD>(buffer.size());
    result = GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0);
    if (result == ERROR_INSUFFICIENT_BUFFER) buffer.resize(size);
  }
  if (result != NO_ERROR) return {};
  const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
  std::vector<ListeningSocket> sockets;
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_TCPROW_OWNER_PID& row = table->table[i];
    if (row.dwState != MIB_TCP_STATE_LISTEN) continue;
    // Address and port in network order, the port in the low 16 bits.
    sockets.push_back({ntohl(row.dwLocalAddr), ntohs(static_cast<u_short>(row.dwLocalPort)), row.dwOwningPid});
  }
  return sockets;
}

std::optional<unsigned long> loopback_listener_owner(const std::vector<ListeningSocket>& sockets, std::uint16_t port) {
  std::optional<unsigned long> on_every_address;
  for (const ListeningSocket& socket : sockets) {
    if (socket.port != port) continue;
    // An exact match ends the search even with an unknown owner, since a wildcard listener's
    // process would be the wrong answer.
    if (socket.address == INADDR_LOOPBACK) return socket.process_id != 0 ? std::optional(socket.process_id) : std::nullopt;
    if (socket.address == INADDR_ANY && socket.process_id != 0) on_every_address = socket.process_id;
  }
  return on_every_address;
}

}  // namespace zelk::platform
