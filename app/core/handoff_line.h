#pragma once
// The handoff line: what a second start writes to the running instance on the instance port, its
// start URL and a line feed. The bridge's HTTP requests arrive on the same port, so the running
// instance tells the two apart by the first line alone.
#include <optional>
#include <string>
#include <string_view>

#include "platform/net.h"

namespace zelk {

// The start URL and a line feed.
std::string handoff_line(std::string_view start_url);

// Writes handoff_line(start_url); false when the write failed.
bool write_handoff_line(platform::ByteStream& stream, std::string_view start_url);

// The start URL a connection's first line (valid UTF-8, its line feed included or not) hands over,
// trimmed of Unicode white space. Nothing when the line is an HTTP request line: its first word is
// POST or OPTIONS (the bridge's methods, with or without a version), or it ends in " HTTP/1.0" or
// " HTTP/1.1".
std::optional<std::string_view> handed_over_start_url(std::string_view first_line);

}  // namespace zelk
