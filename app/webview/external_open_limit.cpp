/*
 * Decides under one lock whether a request may reach the browser, so that of two simultaneous
 * requests the second sees the time and input count the first one stored.
 */
#include "app/webview/external_open_limit.h"

namespace zelk {

bool ExternalOpenLimit::admit(const Initiator& initiator) {
  const bool needs_input = initiator.by == Requester::other_frame;
  if (needs_input && !initiator.user_initiated) return false;
  const std::lock_guard<std::mutex> guard(lock_);
  // With inputs_used_ at 3, a frame's request carrying count 3 is refused, while 4 goes on to the
  // interval check.
  if (needs_input && initiator.user_inputs && *initiator.user_inputs <= inputs_used_) return false;
  const auto now = now_();
  if (last_ && now - *last_ < external_open_interval) return false;
  last_ = now;
  // Whoever used a click, no frame can use it again.
  if (initiator.user_inputs && *initiator.user_inputs > inputs_used_) inputs_used_ = *initiator.user_inputs;
  return true;
}

void handle_new_window(const std::string& url, const Initiator& initiator, ExternalOpenLimit& limit,
                       const std::function<void(const std::string& url)>& open_external) {
  if (limit.admit(initiator)) open_external(url);
}

}  // namespace zelk
