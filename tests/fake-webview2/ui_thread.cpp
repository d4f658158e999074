/*
 * Runs functions later on the calling thread through one hidden message-only window per thread. A
 * posted task travels as a heap pointer in the message and runs once; a timer's tick stays in a
 * thread-local map and runs on each WM_TIMER or poke with its id. Starting and stopping a timer
 * must happen on the same thread, which has to pump messages for anything to run.
 */
#include "ui_thread.h"

#include <map>
#include <memory>

namespace fake_webview2 {
namespace {

constexpr UINT task_message = WM_APP + 1;
constexpr UINT poke_message = WM_APP + 2;
constexpr wchar_t window_class_name[] = L"ZelkFakeWebView2Dispatcher";

using Task = std::function<void()>;
thread_local std::map<UINT_PTR, std::shared_ptr<Task>> timers;
// Ids are not reused, so a tick or poke still queued for a stopped timer finds no entry and does
// nothing.
thread_local UINT_PTR next_timer_id = 1;

LRESULT CALLBACK dispatcher_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == task_message) {
    // Takes ownership from post_to_ui_thread and frees the task after it ran.
    const std::unique_ptr<Task> task(reinterpret_cast<Task*>(lparam));
    (*task)();
    return 0;
  }
  if (message == WM_TIMER || message == poke_message) {
    const auto found = timers.find(wparam);
    if (found == timers.end()) return 0;
    const std::shared_ptr<Task> tick = found->second;  // the tick may stop its own timer
    (*tick)();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

HWND dispatcher_window() {
  static const ATOM registered = [] {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = dispatcher_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = window_class_name;
    return RegisterClassW(&window_class);
  }();
  thread_local HWND window = registered == 0 ? nullptr
                                             : CreateWindowExW(0, window_class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                                               nullptr, GetModuleHandleW(nullptr), nullptr);
  return window;
}

}  // namespace

void post_to_ui_thread(std::function<void()> task) {
  HWND window = dispatcher_window();
  auto* posted = new Task(std::move(task));
  // Once posted, the window procedure owns the task; if posting fails it is deleted here without
  // running, and the caller is not told.
  if (window == nullptr || !PostMessageW(window, task_message, 0, reinterpret_cast<LPARAM>(posted))) delete posted;
}

UiTimer start_ui_timer(UINT milliseconds, std::function<void()> tick) {
  HWND window = dispatcher_window();
  if (window == nullptr) return {};
  const UINT_PTR id = next_timer_id++;
  if (SetTimer(window, id, milliseconds, nullptr) == 0) return {};
  timers[id] = std::make_shared<Task>(std::move(tick));
  return {window, id};
}

void poke_ui_timer(const UiTimer& timer) {
  if (timer.window != nullptr) PostMessageW(timer.window, poke_message, timer.id, 0);
}

void stop_ui_timer(const UiTimer& timer) {
  if (timer.window == nullptr) return;
  KillTimer(timer.window, timer.id);
  timers.erase(timer.id);
}

}  // namespace fake_webview2
