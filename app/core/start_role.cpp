#include "app/core/start_role.h"

namespace zelk {

StartRole settle_start_role(bool restart, const StartRoleSteps& steps) {
  if (steps.claim(restart)) return StartRole::running_instance;
  for (int retries = 0;; ++retries) {
    switch (steps.hand_over()) {
      case HandoffOutcome::handed_over:
        return StartRole::handed_over;
      case HandoffOutcome::foreign_holder:
        return StartRole::port_taken;
      case HandoffOutcome::nobody_there:
        break;
    }
    if (restart || retries == restart_claim_attempts) return StartRole::port_taken;
    steps.pause(claim_retry_pause);
    if (steps.claim(false)) return StartRole::running_instance;
  }
}

bool become_running_instance(bool restart, const std::string& start_url, const InstanceSteps& steps) {
  const StartRole role = settle_start_role(
      restart, {steps.claim_single_instance, [&] { return steps.hand_over_start_url(start_url); }, steps.pause});
  if (role == StartRole::port_taken) steps.show_warning_message(port_taken_caption, port_taken_text());
  return role == StartRole::running_instance;
}

}  // namespace zelk
