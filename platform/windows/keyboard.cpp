/*
 * Answers a polling loop's questions about keys and the foreground window, and paces that loop.
 * The probe keeps no state: each call asks Windows afresh, so there is nothing to prepare in
 * begin_pass.
 */
#include "platform/keyboard.h"

#include <windows.h>

#include <string_view>

#include "platform/windows/wide.h"

namespace zelk::platform {
namespace {

// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION (Windows 10, version 1803), missing from older headers.
constexpr DWORD create_high_resolution_timer = 0x00000002;

// GetClassNameW's buffer: 31 characters and the terminator.
constexpr int class_name_units = 32;

class WindowsKeyProbe final : public KeyProbe {
 public:
  void begin_pass() override {}

  std::uint16_t key_state(std::uint8_t virtual_key) override {
    // The cast keeps the bit pattern: the top bit, set while the key is down, arrives as 0x8000.
    return static_cast<std::uint16_t>(GetAsyncKeyState(virtual_key));
  }

  std::string foreground_class_name() override {
    HWND window = GetForegroundWindow();
    if (window == nullptr) return {};
    wchar_t name[class_name_units];
    int length = GetClassNameW(window, name, class_name_units);
    if (length <= 0) return {};
    if (length >= class_name_units) length = class_name_units - 1;
    return from_wide(std::wstring_view(name, static_cast<std::size_t>(length)));
  }
};

}  // namespace

std::unique_ptr<KeyProbe> open_key_probe() { return std::make_unique<WindowsKeyProbe>(); }

void sleep_between_polls(std::chrono::nanoseconds duration) {
  // One timer per polling thread, kept for the thread's life.
  thread_local const HANDLE timer =
      CreateWaitableTimerExW(nullptr, nullptr, create_high_resolution_timer, TIMER_ALL_ACCESS);
  if (timer != nullptr) {
    LARGE_INTEGER due;
    // A negative due time counts from now: 1 ms is 1000000 ns and becomes -10000.
    due.QuadPart = -static_cast<LONGLONG>(duration.count() / 100);  // relative, in 100 ns units
    if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE) &&
        WaitForSingleObject(timer, INFINITE) == WAIT_OBJECT_0) {
      return;
    }
  }
  // Reached when the timer could not be made, set or waited for. Rounding up turns 0.5 ms into 1
  // ms; rounding down would give Sleep(0) and a loop that hardly pauses.
  Sleep(static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(duration).count()));
}

}  // namespace zelk::platform
