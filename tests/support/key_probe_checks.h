#pragma once
// Checks shared by the tests of the real key probes (X11 under Xvfb, Win32 under Wine).
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "platform/keyboard.h"

namespace zelk::testing {

inline bool reads_down(platform::KeyProbe& probe, std::uint8_t code) {
  probe.begin_pass();
  return (probe.key_state(code) & platform::key_down_now) != 0;
}

// Injected input reaches the system's key state a little later, so wait for it, a bounded time.
inline bool eventually(const std::function<bool()>& condition) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace zelk::testing
