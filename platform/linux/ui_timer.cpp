/*
 * Runs one-shot timers on GLib's default main context: start_ui_timer files the callback under its
 * own id and the GLib source id, fire takes it out by the source id, and cancel_ui_timer goes by
 * the timer's own id.
 */
#include "platform/ui_timer.h"

#include <glib.h>

#include "platform/pending_ui_timers.h"

namespace zelk::platform {
namespace {

// Keyed by GLib's source id.
PendingUiTimers<guint>& pending_timers() {
  static PendingUiTimers<guint> timers;
  return timers;
}

gboolean fire(gpointer) {
  if (const auto callback = pending_timers().take_fired(g_source_get_id(g_main_current_source()))) callback();
  return G_SOURCE_REMOVE;
}

}  // namespace

std::uint64_t start_ui_timer(std::chrono::milliseconds delay, std::function<void()> callback) {
  auto& timers = pending_timers();
  const std::uint64_t id = timers.next_id();
  // A negative delay counts as 0; cast to guint, -1 would become a wait of weeks.
  const auto interval = static_cast<guint>(delay.count() > 0 ? delay.count() : 0);
  timers.add(id, g_timeout_add(interval, fire, nullptr), std::move(callback));
  return id;
}

void cancel_ui_timer(std::uint64_t id) {
  if (const auto source = pending_timers().cancel(id)) g_source_remove(*source);
}

}  // namespace zelk::platform
