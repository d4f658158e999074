#include "platform/ui_timer.h"

#include <glib.h>

#include <map>

namespace zelk::platform {
namespace {

struct PendingTimer {
  std::uint64_t id;
  std::function<void()> callback;
};

// Our id -> GLib's source id, for the timers that have not fired. UI thread only.
std::map<std::uint64_t, guint>& pending_timers() {
  static std::map<std::uint64_t, guint> timers;
  return timers;
}

gboolean fire(gpointer data) {
  auto* timer = static_cast<PendingTimer*>(data);
  pending_timers().erase(timer->id);
  // The callback may start or cancel timers; this one is already off the list.
  timer->callback();
  return G_SOURCE_REMOVE;
}

void release(gpointer data) { delete static_cast<PendingTimer*>(data); }

}  // namespace

std::uint64_t start_ui_timer(std::chrono::milliseconds delay, std::function<void()> callback) {
  static std::uint64_t last_id = 0;
  const std::uint64_t id = ++last_id;
  const auto interval = static_cast<guint>(delay.count() > 0 ? delay.count() : 0);
  const guint source =
      g_timeout_add_full(G_PRIORITY_DEFAULT, interval, fire, new PendingTimer{id, std::move(callback)}, release);
  pending_timers()[id] = source;
  return id;
}

void cancel_ui_timer(std::uint64_t id) {
  auto& timers = pending_timers();
  const auto found = timers.find(id);
  if (found == timers.end()) return;
  g_source_remove(found->second);
  timers.erase(found);
}

}  // namespace zelk::platform
