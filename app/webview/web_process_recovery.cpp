#include "app/webview/web_process_recovery.h"

namespace zelk {

void WebProcessRecovery::process_failed() {
  const auto now = now_();
  while (!reloads_.empty() && now - reloads_.front() >= web_process_reload_window) reloads_.pop_front();
  const std::string url = retry_.page_url();
  if (reloads_.size() >= web_process_reloads_allowed) {
    retry_.show_offline_page(url);
    return;
  }
  reloads_.push_back(now);
  retry_.reload(url);
}

}  // namespace zelk
