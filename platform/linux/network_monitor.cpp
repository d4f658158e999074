#include "platform/network_monitor.h"

#include <gio/gio.h>

#include <memory>
#include <vector>

namespace zelk::platform {
namespace {

struct NetworkWatch {
  std::function<void()> callback;
  bool available = false;
};

// network-changed also fires for route changes while the network stays up; only the step from
// unavailable to available counts.
void on_changed(GNetworkMonitor*, gboolean available, gpointer data) {
  auto* watch = static_cast<NetworkWatch*>(data);
  const bool was_available = watch->available;
  watch->available = available != FALSE;
  if (watch->available && !was_available) watch->callback();
}

}  // namespace

void on_network_back(std::function<void()> callback) {
  GNetworkMonitor* monitor = g_network_monitor_get_default();
  if (monitor == nullptr) return;
  // Kept as long as the process, as the default monitor is.
  static std::vector<std::unique_ptr<NetworkWatch>> watches;
  watches.push_back(std::make_unique<NetworkWatch>(
      NetworkWatch{std::move(callback), g_network_monitor_get_network_available(monitor) != FALSE}));
  g_signal_connect(monitor, "network-changed", G_CALLBACK(on_changed), watches.back().get());
}

}  // namespace zelk::platform
