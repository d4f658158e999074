#pragma once
// Waiting on the UI thread for something that arrives through its messages (a WebView2
// completion), with the window still answering.
#include <functional>

namespace zelk::platform {

// Dispatches this thread's window messages until `done()` holds. Thread messages (a posted wake,
// WM_QUIT) are held back and posted again afterwards, so the event loop still sees them. False
// only when the message queue fails.
bool pump_messages_until(const std::function<bool()>& done);

}  // namespace zelk::platform
