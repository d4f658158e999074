#include "app/webview/external_open_limit.h"

namespace zelk {

bool ExternalOpenLimit::admit(bool user_initiated) {
  if (!user_initiated) return false;
  const std::lock_guard<std::mutex> guard(lock_);
  const auto now = now_();
  if (last_ && now - *last_ < external_open_interval) return false;
  last_ = now;
  return true;
}

void handle_new_window(const std::string& url, bool user_initiated, ExternalOpenLimit& limit,
                       const std::function<void(const std::string& url)>& open_external) {
  if (limit.admit(user_initiated)) open_external(url);
}

}  // namespace zelk
