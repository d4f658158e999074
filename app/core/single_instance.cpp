#include "app/core/single_instance.h"

#include <chrono>
#include <thread>

#include "app/core/handoff_line.h"
#include "platform/foreground.h"

namespace zelk {

std::optional<platform::Listener> claim_single_instance(bool restart, std::uint16_t port) {
  const int attempts = restart ? restart_claim_attempts : 1;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    if (auto listener = platform::listen_on_loopback(port)) return listener;
    if (restart) std::this_thread::sleep_for(claim_retry_pause);
  }
  return std::nullopt;
}

std::string port_taken_text() {
  return "ZelkVoice kann nicht starten, weil ein anderes Programm den Port " + std::to_string(single_instance_port) +
         " belegt. Bitte dieses Programm beenden und ZelkVoice erneut starten.";
}

HandoffOutcome hand_over_start_url(const std::string& start_url, std::uint16_t port) {
  // Before the line, as the holder brings its window forward as soon as it has read it; and before
  // connecting, as the holder drops a connection that stays silent for half a second.
  platform::let_listener_take_the_foreground(port);
  std::optional<platform::Stream> stream = platform::connect_to_loopback(port);
  if (!stream) return HandoffOutcome::nobody_there;
  (void)write_handoff_line(*stream, start_url);
  stream->shutdown_send();
  // Without the time-out a silent holder would keep us waiting for ever; then it passes for ours.
  if (!stream->set_receive_timeout(handoff_answer_wait)) return HandoffOutcome::handed_over;
  char byte = 0;
  const platform::Received got = stream->receive(&byte, 1);
  return got.status == platform::ReceiveStatus::data ? HandoffOutcome::foreign_holder : HandoffOutcome::handed_over;
}

}  // namespace zelk
