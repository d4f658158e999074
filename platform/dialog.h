#pragma once
// The app's message boxes: a missing browser engine, a port that another program holds, and the
// questions and the last word of an uninstall.
#include <string>

namespace zelk::platform {

// A modal box with the warning icon and an OK button, owned by no window; returns once the user
// has closed it.
void show_warning_message(const std::string& caption, const std::string& text);
// The same with the information icon.
void show_information_message(const std::string& caption, const std::string& text);
// A modal question with the question icon and the buttons "Ja" and "Nein" (Windows: the system's
// own labels); true for "Ja". A box closed otherwise, or that cannot be shown, is "Nein".
bool ask_question(const std::string& caption, const std::string& text);
// Whether boxes can be shown at all (Linux: whether the display opens; Windows: always).
bool can_show_boxes();

}  // namespace zelk::platform
