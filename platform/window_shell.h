#pragma once
// The main window and the event loop on the UI thread: GTK 3 on Linux, Win32 on Windows. The loop
// drains the app's EventQueue whenever a sender wakes it; no toolkit type shows through here.
#include <memory>
#include <string>

#include "app/core/event_handler.h"
#include "app/core/event_queue.h"

namespace zelk::platform {

struct MainWindowSettings {
  std::string title;
  // Client area, in logical pixels (the toolkit scales them for the monitor).
  int client_width = 0;
  int client_height = 0;
  int minimum_width = 0;
  int minimum_height = 0;
  // icon_size * icon_size pixels, RGBA, rows from the top; none when null.
  const unsigned char* icon_rgba = nullptr;
  int icon_size = 0;
};

class WindowShell {
 public:
  // Creates the event loop on the calling thread, which becomes the UI thread. Nothing when the
  // windowing system cannot be reached.
  static std::unique_ptr<WindowShell> create();
  ~WindowShell();
  WindowShell(const WindowShell&) = delete;
  WindowShell& operator=(const WindowShell&) = delete;

  // Posts reach the handler once `run` has started; earlier ones are held until then.
  EventLoopProxy proxy() const;

  // Creates and shows the main window. False when the system refuses it.
  bool build_main_window(const MainWindowSettings& settings);
  // Only after build_main_window succeeded.
  MainWindowOps& main_window();
  // The toolkit's window (GtkWindow*, HWND) for the web view backend of the same OS.
  void* native_window() const;

  // Hands the thread to the loop: close requests and posted events go to `handler`. When the
  // handler sets exit, the process ends with that code.
  [[noreturn]] void run(EventHandler& handler);

  struct Impl;

 private:
  explicit WindowShell(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zelk::platform
