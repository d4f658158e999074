#include "app/start/instance_steps.h"

#include <chrono>
#include <thread>
#include <utility>

namespace zelk {

InstanceSteps program_instance_steps(std::optional<platform::Listener>& listener, WarningMessage show_warning_message) {
  InstanceSteps steps;
  steps.claim_single_instance = [&listener](bool restart) {
    listener = claim_single_instance(restart);
    return listener.has_value();
  };
  steps.hand_over_start_url = [](const std::string& start_url) { return hand_over_start_url(start_url); };
  steps.pause = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
  steps.show_warning_message = std::move(show_warning_message);
  return steps;
}

}  // namespace zelk
