#include "platform/foreground.h"

#include <windows.h>

#include "platform/windows/listener_owner.h"

namespace zelk::platform {

void let_listener_take_the_foreground(std::uint16_t port) {
  if (const std::optional<unsigned long> owner = loopback_listener_owner(listening_sockets(), port)) {
    (void)AllowSetForegroundWindow(*owner);
  }
}

}  // namespace zelk::platform
