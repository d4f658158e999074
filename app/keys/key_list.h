#pragma once
// The key list of the page's "b " command.
#include <cstdint>
#include <string_view>
#include <vector>

namespace zelk {

inline constexpr std::size_t max_watched_keys = 64;

// Comma-separated pieces, each trimmed of Unicode white space and read as an optional "+" and
// ASCII digits fitting 16 bits; kept when in 1..254, in order, duplicates too, at most 64.
std::vector<std::uint8_t> parse_key_list(std::string_view text);

}  // namespace zelk
