#pragma once
// The app's message boxes: a missing browser engine, a port that another program holds.
#include <string>

namespace zelk::platform {

// A modal box with the warning icon and an OK button, owned by no window; returns once the user
// has closed it.
void show_warning_message(const std::string& caption, const std::string& text);

}  // namespace zelk::platform
