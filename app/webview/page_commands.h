#pragma once
// The short text commands the page posts to the app.
#include <functional>
#include <string>
#include <string_view>

#include "app/keys/key_watch_state.h"
#include "app/webview/service_url.h"

namespace zelk {

// What the commands do outside the key watcher's state; the program passes the platform's calls.
struct PageCommandActions {
  std::function<void(const std::string& program_path, bool on)> set_autostart;
  std::function<void(const std::string& program_path, bool with_desktop)> create_shortcuts;
  // Both end the process with exit code 0 and do not return in the program.
  std::function<void()> quit;
  std::function<void(const std::string& program_path)> restart;
};

struct PageCommandContext {
  KeyWatchState& key_watch;
  std::string program_path;
  PageCommandActions& actions;
  const ServiceOrigin& origin;
};

// `sender_url` is the address of the document that posted the message. Only the service's own
// pages may command the app: a message from any other document (about:, data:, a foreign page
// that a frame or a redirect brought in) is ignored.
void handle_page_command(std::string_view message, std::string_view sender_url, PageCommandContext& context);

}  // namespace zelk
