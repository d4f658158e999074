#pragma once
// Whether this start runs the window, has handed its start URL over, or can do neither: the
// single-instance claim and the handoff, tried again while the port is bound but nobody listens.
#include <chrono>
#include <functional>
#include <string>

#include "app/core/single_instance.h"

namespace zelk {

enum class StartRole {
  running_instance,  // the port is ours
  handed_over,       // the running instance has the start URL
  port_taken         // neither: the user is told that another program holds the port
};

// What the instance decision needs; a second start needs nothing else, so the program can make it
// before it loads anything of the window.
struct InstanceSteps {
  // One claim of the single-instance port (keeping the listener for the bridge server); false when
  // another process holds it.
  std::function<bool()> claim;
  std::function<HandoffOutcome(const std::string& start_url)> hand_over;
  // Waits between claims (the program sleeps).
  std::function<void(std::chrono::milliseconds)> pause;
  // A modal warning box; returns once the user has closed it.
  std::function<void(const std::string& caption, const std::string& text)> show_warning_message;
};

// With the restart flag (the old instance is still on its way out) the port is claimed up to
// `restart_claim_attempts` times, each failure followed by `claim_retry_pause`; otherwise once.
// Then the start URL is handed over. A refused handoff means the port is bound but nobody listens
// on it: connections that have ended still hold it (TIME-WAIT), or another start is between its
// bind and its listen. The claim is then tried again `restart_claim_attempts` times
// `claim_retry_pause` apart, each failure followed by another handoff. A restart has had its series
// of claims already: a refused handoff after it ends the wait at once.
StartRole settle_start_role(bool restart, const std::string& start_url, const InstanceSteps& steps);

// The first step of every start: true when this process has claimed the port and runs the window.
// False once it has handed its start URL over, or told the user that some other program holds
// the port; the process then ends with exit code 0 and does nothing else.
bool become_running_instance(bool restart, const std::string& start_url, const InstanceSteps& steps);

}  // namespace zelk
