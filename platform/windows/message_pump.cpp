#include "platform/windows/message_pump.h"

#include <windows.h>

#include <vector>

namespace zelk::platform {
namespace {

void post_again(const std::vector<MSG>& held) {
  for (const MSG& message : held) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
    } else {
      PostThreadMessageW(GetCurrentThreadId(), message.message, message.wParam, message.lParam);
    }
  }
}

}  // namespace

bool pump_messages_until(const std::function<bool()>& done) {
  std::vector<MSG> held;
  bool queue_works = true;
  while (!done()) {
    MSG message;
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == -1) {
      queue_works = false;
      break;
    }
    // GetMessageW gives 0 for WM_QUIT; it and every other message without a window wait for the loop.
    if (got == 0 || message.hwnd == nullptr) {
      held.push_back(message);
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  post_again(held);
  return queue_works;
}

}  // namespace zelk::platform
