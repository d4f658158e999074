#pragma once
// The UI thread's share of the event loop: turns close requests and posted events into page-hook
// calls, window operations and navigations.
#include <chrono>
#include <string>
#include <string_view>

#include "app/core/app_event.h"
#include "app/core/event_queue.h"
#include "app/webview/offline_retry.h"
#include "app/webview/service_url.h"
#include "platform/web_view.h"
#include "platform/window_shell.h"

namespace zelk {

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
  // Navigations go through `retry`, so a second start or a bridge call also ends the offline page.
  EventHandler(EventLoopProxy proxy, platform::WebView& web_view, platform::MainWindow& window, OfflineRetry& retry,
               const ServiceOrigin& origin, std::chrono::milliseconds delay = quit_delay);

  void handle_close_request(ControlFlow& flow);
  void handle_event(const AppEvent& event, ControlFlow& flow);

 private:
  void start_quit_delay();

  EventLoopProxy proxy_;
  platform::WebView& web_view_;
  platform::MainWindow& window_;
  OfflineRetry& retry_;
  const ServiceOrigin& origin_;
  std::chrono::milliseconds delay_;
};

}  // namespace zelk
