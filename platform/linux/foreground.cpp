#include "platform/foreground.h"

namespace zelk::platform {

// X11 knows no right to the foreground that one process could hand to another.
void let_listener_take_the_foreground(std::uint16_t) {}

}  // namespace zelk::platform
