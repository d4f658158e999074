#pragma once
// What the main window tells its child windows beyond what Windows tells them itself.
#include <windows.h>

namespace zelk::platform {

// Sent to every child window when the main window has moved on the screen: a child learns of its
// own moves only, and the web view places its pop-ups (a <select> list, a tooltip) by the screen.
inline constexpr UINT parent_moved_message = WM_APP + 2;

}  // namespace zelk::platform
