#pragma once
// Word from the system that the network is there again.
// Linux: GNetworkMonitor reports the network available after it was not.
// Windows: nothing is reported; the offline page's retry timer alone brings the page back there.
#include <functional>

namespace zelk::platform {

// `callback` runs on the UI thread each time the network becomes available again. UI thread only;
// call it once.
void on_network_back(std::function<void()> callback);

}  // namespace zelk::platform
