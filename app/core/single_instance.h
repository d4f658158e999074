#pragma once
// One running instance per machine: whoever holds the loopback port runs the window; a later start
// hands its start URL to the holder and exits.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/core/start_options.h"
#include "platform/net.h"

namespace zelk {

inline constexpr std::uint16_t single_instance_port = 47812;

// Listens on 127.0.0.1:`port`. One attempt; with `restart` (the old instance is still on its way
// out) up to 50 attempts 100 ms apart, about 5 s in all. The listener becomes the bridge server's.
std::optional<platform::Listener> claim_single_instance(bool restart, std::uint16_t port = single_instance_port);

// How long a second start listens after its handoff line. The running instance never writes back,
// so any byte in that time means the port is held by some other program.
inline constexpr std::chrono::milliseconds handoff_answer_wait{1000};

enum class HandoffOutcome {
  handed_over,    // the holder read the line and wrote nothing back, or stayed silent
  nobody_there,   // nothing accepted the connection
  foreign_holder  // the holder answered: it is not ZelkVoice
};

// Connects once, lets the holder bring its window to the front, writes the start URL and a line
// feed, ends its sending side and waits up to `handoff_answer_wait` for an answer. A failed write
// still waits: the answer decides.
HandoffOutcome hand_over_start_url(const std::string& start_url, std::uint16_t port = single_instance_port);

// What the instance decision needs; a second start needs nothing else, so the program can make it
// before it loads anything of the window.
struct InstanceSteps {
  // Claims the single-instance port (keeping the listener for the bridge server); false when
  // another process holds it.
  std::function<bool(bool restart)> claim_single_instance;
  std::function<HandoffOutcome(const std::string& start_url)> hand_over_start_url;
  // A modal warning box; returns once the user has closed it.
  std::function<void(const std::string& caption, const std::string& text)> show_warning_message;
};

// The first step of every start: true when this process has claimed the port and runs the window.
// False once it has handed its start URL over (or told the user that some other program holds the
// port); the process then ends with exit code 0 and does nothing else.
bool become_running_instance(const StartOptions& options, const InstanceSteps& steps);

inline constexpr char port_taken_caption[] = "ZelkVoice";
inline constexpr char port_taken_text[] =
    "ZelkVoice kann nicht starten, weil ein anderes Programm den Port 47812 belegt. Bitte dieses Programm beenden "
    "und ZelkVoice erneut starten.";

}  // namespace zelk
