#pragma once
#include <string>

namespace zelk::platform {

// Hands an https or http URL to the system browser ("explorer" on Windows, "xdg-open" on Linux),
// as one argument, without waiting. Other URLs are ignored; a failed start is ignored.
void open_external(const std::string& url);

}  // namespace zelk::platform
