#pragma once
// The UI thread's share of the event loop: turns close requests and posted events into page-hook
// calls, window operations and navigations.
#include <chrono>
#include <string>
#include <string_view>

#include "app/core/app_event.h"
#include "app/core/event_queue.h"
#include "app/webview/service_url.h"

namespace zelk {

class WebViewOps {
 public:
  virtual ~WebViewOps() = default;
  virtual void evaluate_script(const std::string& script) = 0;
  virtual void load_url(const std::string& url) = 0;
};

struct WindowState {
  bool visible = false;
  bool minimised = false;
};

class MainWindowOps {
 public:
  virtual ~MainWindowOps() = default;
  virtual void set_visible(bool visible) = 0;
  virtual void set_minimised(bool minimised) = 0;
  virtual WindowState state() const = 0;
  // Makes the window the foreground window; the shell knows how to get past a refusal.
  virtual void bring_to_foreground() = 0;
};

struct ControlFlow {
  enum class Kind { wait, exit } kind = Kind::wait;
  int exit_code = 0;
};

inline constexpr std::chrono::milliseconds quit_delay{400};

// The exact scripts the page hooks are called with.
inline constexpr char bye_script[] = "window.zelkBye&&window.zelkBye()";
inline constexpr char typing_script[] = "window.zelkType&&window.zelkType()";
std::string key_script(const AppEvent::Key& key);
std::string updated_script(std::string_view version);
// Keeps only "0"-"9" and ".", so no manifest text can end the quoted string.
std::string filter_version_text(std::string_view version);

class EventHandler {
 public:
  EventHandler(EventLoopProxy proxy, WebViewOps& web_view, MainWindowOps& window,
               const ServiceOrigin& origin = built_in_service_origin(), std::chrono::milliseconds delay = quit_delay);

  void handle_close_request(ControlFlow& flow);
  void handle_event(const AppEvent& event, ControlFlow& flow);

 private:
  void start_quit_delay();

  EventLoopProxy proxy_;
  WebViewOps& web_view_;
  MainWindowOps& window_;
  const ServiceOrigin& origin_;
  std::chrono::milliseconds delay_;
};

}  // namespace zelk
