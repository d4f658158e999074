#pragma once
// The short text commands the page posts to the app.
#include <string>
#include <string_view>

#include "app/bridge/key_watch_state.h"
#include "app/webview/service_url.h"

namespace zelk {

// What the commands do outside the key watcher's state; the program passes the platform's calls.
class PageCommandActions {
 public:
  virtual ~PageCommandActions() = default;
  virtual void set_autostart(const std::string& program_path, bool on) = 0;
  virtual void create_shortcuts(const std::string& program_path, bool with_desktop) = 0;
  // Both end the process with exit code 0 and do not return in the program.
  virtual void quit() = 0;
  virtual void restart(const std::string& program_path) = 0;
};

struct PageCommandContext {
  KeyWatchState& key_watch;
  std::string program_path;
  PageCommandActions& actions;
  const ServiceOrigin& origin = built_in_service_origin();
};

// `sender_url` is the address of the document that posted the message. Only the service's own
// pages may command the app: a message from any other document (about:, data:, a foreign page
// that a frame or a redirect brought in) is ignored.
void handle_page_command(std::string_view message, std::string_view sender_url, PageCommandContext& context);

}  // namespace zelk
