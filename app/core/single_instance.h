#pragma once
// One running instance per machine: whoever holds the loopback port runs the window; a later start
// hands its start URL to the holder and exits.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/net.h"

namespace zelk {

inline constexpr std::uint16_t single_instance_port = 47812;

// Listens on 127.0.0.1:`port`. One attempt; with `restart` (the old instance is still on its way
// out) up to 50 attempts 100 ms apart, about 5 s in all. The listener becomes the bridge server's.
std::optional<platform::Listener> claim_single_instance(bool restart, std::uint16_t port = single_instance_port);

// Best effort: connects once, writes the start URL and a line feed, closes and reads nothing.
void hand_over_start_url(const std::string& start_url, std::uint16_t port = single_instance_port);

}  // namespace zelk
