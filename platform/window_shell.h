#pragma once
// The main window and the event loop on the UI thread: GTK 3 on Linux, Win32 on Windows. The shell
// only wakes, reports close requests and runs the toolkit's loop; what a wake means is the
// handler's business. No toolkit type shows through here.
#include <functional>
#include <memory>
#include <string>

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

struct WindowState {
  bool visible = false;
  bool minimised = false;
};

// The window as the app steers it. UI thread only.
class MainWindow {
 public:
  virtual ~MainWindow() = default;
  virtual void set_visible(bool visible) = 0;
  virtual void set_minimised(bool minimised) = 0;
  virtual WindowState state() const = 0;
  // Makes the window the foreground window; the shell knows how to get past a refusal.
  virtual void bring_to_foreground() = 0;
};

// What the loop calls on the UI thread.
class LoopHandler {
 public:
  virtual ~LoopHandler() = default;
  // The user asked to close the main window (Linux: or the process got SIGUSR2, which the uninstall
  // sends); the window stays until the handler acts.
  virtual void close_requested() = 0;
  // The waker fired at least once since the last call.
  virtual void woken() = 0;
  // The system asks the program to end (on Linux SIGTERM, SIGINT or SIGHUP: a log-out, kill,
  // Ctrl+C, a closed terminal). Windows has no such request here; its shell never calls this.
  virtual void end_requested() = 0;
};

// Callable from any thread, never blocks. Wakes that arrive before `run` (or while a `woken` call
// is running) lead to one later `woken` call.
using Waker = std::function<void()>;

class WindowShell {
 public:
  // Creates the event loop on the calling thread, which becomes the UI thread. Nothing when the
  // windowing system cannot be reached.
  static std::unique_ptr<WindowShell> create();
  ~WindowShell();
  WindowShell(const WindowShell&) = delete;
  WindowShell& operator=(const WindowShell&) = delete;

  // Stays usable for as long as any copy of it lives, even after the shell is gone.
  Waker waker() const;

  // Creates and shows the main window. False when the system refuses it.
  bool build_main_window(const MainWindowSettings& settings);
  // Only after build_main_window succeeded.
  MainWindow& main_window();
  // The toolkit's window (GtkWindow*, HWND) for the web view backend of the same OS.
  void* native_window() const;

  // Hands the thread to the loop: close requests, wakes and end requests (also one that came
  // while the loop did not run yet) go to `handler`. The process ends
  // through the handler; should the toolkit's loop ever return, it ends with code 0.
  [[noreturn]] void run(LoopHandler& handler);

  struct Impl;

 private:
  explicit WindowShell(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zelk::platform
