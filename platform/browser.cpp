/*
 * Hands a web address to the system's opener, but only when external_launch_for returns a launch
 * for it; a failed start is ignored.
 */
#include "platform/browser.h"

#include "app/webview/navigation_policy.h"
#include "platform/process.h"

namespace zelk::platform {
namespace {
#ifdef _WIN32
constexpr char browser_launcher[] = "explorer";
#else
constexpr char browser_launcher[] = "xdg-open";
#endif
}  // namespace

void open_external(const std::string& url) {
  if (const auto launch = external_launch_for(url, browser_launcher)) {
    (void)start_process({launch->program, launch->arguments, false});
  }
}

}  // namespace zelk::platform
