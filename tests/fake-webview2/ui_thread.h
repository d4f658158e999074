// Work the double does later on the host's UI thread, through a hidden message-only window of
// that thread: completions are posted like the real engine's, and the events file is polled by a
// timer. Call these on the UI thread (but poke_ui_timer); the host pumps its messages.
#pragma once

#include <windows.h>

#include <functional>

namespace fake_webview2 {

void post_to_ui_thread(std::function<void()> task);

struct UiTimer {
  HWND window = nullptr;
  UINT_PTR id = 0;
};
UiTimer start_ui_timer(UINT milliseconds, std::function<void()> tick);
void stop_ui_timer(const UiTimer& timer);
// Runs the timer's tick now, as if it had come due. From any thread; a stopped timer ignores it.
void poke_ui_timer(const UiTimer& timer);

}  // namespace fake_webview2
