// Plays one line of the events file on a web view. Lines it cannot play are logged as
// {"event":"unreadable","line":"..."} and change nothing.
#pragma once

#include <string>

#include "web_view.h"

namespace fake_webview2 {

void play_event_line(WebView& view, const std::string& line);

}  // namespace fake_webview2
