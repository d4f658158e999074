#pragma once
// The installer's operations on the real file system and process table.
#include <functional>
#include <string>
#include <string_view>

#include "setup/installer.h"

namespace zelk::setup {

// True when the file already holds exactly `bytes` (it is then never opened for writing) or when
// it was created or truncated and written completely.
bool write_if_different(const std::string& path, std::string_view bytes);

// The platform's operations; `show_error` shows a message box in the installer program.
InstallerSystem system_installer(std::function<void(const std::string& text)> show_error);

}  // namespace zelk::setup
