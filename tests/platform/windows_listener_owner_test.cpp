// Finding the process that listens on a loopback port, from the system's TCP table.
#include "platform/windows/listener_owner.h"

#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/net.h"

namespace zelk::platform {
namespace {

constexpr std::uint32_t loopback = 0x7f000001;
constexpr std::uint32_t other_address = 0xc0a80002;  // 192.168.0.2

TEST(LoopbackListenerOwner, IsTheOwnerOfTheSocketAConnectionTo127001Reaches) {
  struct Case {
    const char* name;
    std::vector<ListeningSocket> sockets;
    std::optional<unsigned long> expected;
  };
  const Case cases[] = {
      {"none", {}, std::nullopt},
      {"on 127.0.0.1", {{loopback, 47812, 40}}, 40},
      {"another port only", {{loopback, 47813, 40}, {0, 47811, 41}}, std::nullopt},
      {"another address only", {{other_address, 47812, 40}}, std::nullopt},
      {"every address", {{0, 47812, 41}}, 41},
      {"127.0.0.1 before every address", {{0, 47812, 41}, {loopback, 47812, 40}}, 40},
      {"owner unknown", {{loopback, 47812, 0}}, std::nullopt},
      {"owner unknown on 127.0.0.1 wins over every address", {{0, 47812, 41}, {loopback, 47812, 0}}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(loopback_listener_owner(c.sockets, 47812), c.expected) << c.name;
}

std::vector<ListeningSocket> at_port(std::uint16_t port) {
  std::vector<ListeningSocket> found;
  for (const ListeningSocket& socket : listening_sockets()) {
    if (socket.port == port) found.push_back(socket);
  }
  return found;
}

TEST(ListeningSockets, ListsOurListenerAndNoLongerOnceOnlyAConnectionHoldsThePort) {
  std::optional<Listener> listener = listen_on_loopback(0);
  ASSERT_TRUE(listener && listener->port() != 0);
  const std::uint16_t port = listener->port();
  const std::vector<ListeningSocket> ours = at_port(port);
  ASSERT_EQ(ours.size(), 1u);
  EXPECT_EQ(ours[0].address, loopback);
  // Wine 8 cannot tell the owner of a socket that its server alone holds, and says 0.
  EXPECT_TRUE(ours[0].process_id == GetCurrentProcessId() || ours[0].process_id == 0) << ours[0].process_id;

  // A connection accepted at that port holds it too, but listens on nothing.
  std::optional<Stream> client = connect_to_loopback(port);
  ASSERT_TRUE(client);
  std::optional<Stream> served = listener->accept();
  ASSERT_TRUE(served);
  listener->close();
  EXPECT_TRUE(at_port(port).empty());
}

}  // namespace
}  // namespace zelk::platform
