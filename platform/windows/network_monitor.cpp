#include "platform/network_monitor.h"

namespace zelk::platform {

// Windows reports nothing here: the offline page's retry timer alone brings the page back.
void on_network_back(std::function<void()>) {}

}  // namespace zelk::platform
