/*
 * Gives a test host strings that the receiver frees with CoTaskMemFree, interface lookup on its
 * options object, and waits that keep dispatching the thread's messages so that callbacks can run
 * meanwhile.
 */
#include "host_support.h"

#include <cstring>

namespace zelk::testing {

LPWSTR co_task_copy(const std::wstring& text) {
  // Counts the terminator too: "ab" needs (2 + 1) * 2 = 6 bytes.
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), bytes);
  return copy;
}

HRESULT STDMETHODCALLTYPE EnvironmentOptions::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions)) {
    *object = static_cast<ICoreWebView2EnvironmentOptions*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

namespace {
void dispatch_waiting_messages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}
}  // namespace

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    // Checked after done(), so a condition that already holds succeeds even with a limit of zero.
    if (std::chrono::steady_clock::now() >= end) return false;
    dispatch_waiting_messages();
    // Sleeps until a message arrives or 5 ms pass; the timeout lets done() notice changes that
    // post no message.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
  return true;
}

void pump_for(std::chrono::milliseconds duration) {
  // The condition never holds, so the wait runs to its limit and the false result is dropped.
  pump_until([] { return false; }, duration);
}

}  // namespace zelk::testing
