// One line of the events file: a flat JSON object such as {"event":"NavigationStarting","uri":"..."}.
// Nested values are kept as their JSON text (the "json" of a non-text web message).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace fake_webview2 {

struct EventValue {
  std::string json;                 // the value as written
  std::optional<std::string> text;  // decoded UTF-8, when the value is a string
};

using EventLine = std::map<std::string, EventValue>;

// Nothing when the line is not one JSON object with string keys.
std::optional<EventLine> parse_event_line(std::string_view line);

}  // namespace fake_webview2
