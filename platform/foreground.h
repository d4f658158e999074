#pragma once
// Handing on the user's start: a process that the user has just started may bring its own window
// to the front; a second start passes that right on to the running instance it hands over to.
#include <cstdint>

namespace zelk::platform {

// Lets the process that listens on 127.0.0.1:`port` bring its window to the front. Windows:
// AllowSetForegroundWindow for the listening socket's owner, looked up in the system's TCP table
// (nothing happens when there is none), waited for at most 5 ms. Linux: nothing to pass on; the
// window system weighs the request of the running instance by itself.
void let_listener_take_the_foreground(std::uint16_t port);

}  // namespace zelk::platform
