#pragma once
// The program that opens a web address in the user's browser, given the address as its one argument.

namespace zelk::platform {

#ifdef _WIN32
inline constexpr char browser_launcher[] = "explorer";
#else
inline constexpr char browser_launcher[] = "xdg-open";
#endif

}  // namespace zelk::platform
