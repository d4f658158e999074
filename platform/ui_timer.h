#pragma once
// One-shot timers on the UI thread's event loop: GLib timeouts on Linux, SetTimer on Windows.
// Nothing crosses threads: start, cancel and the callback all run on the UI thread.
#include <chrono>
#include <cstdint>
#include <functional>

namespace zelk::platform {

// Runs `callback` once, from the event loop, no sooner than `delay` from now. The id is never 0.
std::uint64_t start_ui_timer(std::chrono::milliseconds delay, std::function<void()> callback);

// The callback of `id` will not run. Unknown or already fired ids are ignored.
void cancel_ui_timer(std::uint64_t id);

}  // namespace zelk::platform
