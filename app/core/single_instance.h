#pragma once
// One running instance per machine: whoever holds the loopback port runs the window; a later start
// hands its start URL to the holder and exits.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/net.h"
#include "product/build_facts.h"

namespace zelk {

inline constexpr std::uint16_t single_instance_port = build_facts::instance_port;

// With the restart flag (the old instance is still on its way out) the claim is tried this often,
// this far apart: about 5 s in all.
inline constexpr int restart_claim_attempts = 50;
inline constexpr std::chrono::milliseconds claim_retry_pause{100};

// Listens on 127.0.0.1:`port`. One attempt; with `restart` up to `restart_claim_attempts`, each
// failure followed by `claim_retry_pause`. The listener becomes the bridge server's.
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

inline constexpr char port_taken_caption[] = "ZelkVoice";
// Names single_instance_port.
std::string port_taken_text();

}  // namespace zelk
