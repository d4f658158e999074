#pragma once
// The Windows shell's side of the user's profile: the folders that hold shortcuts, what a
// shortcut points at, and telling Explorer that file types and protocols changed. Windows only.
#include <optional>
#include <string>

#include "platform/path.h"

namespace zelk::platform {

// The user's Start-menu "Programs" folder and desktop; nothing when the shell does not say.
std::optional<Path> user_programs_folder();
std::optional<Path> user_desktop_folder();

// The file a shell link (.lnk) points at, as stored; nothing when it cannot be read.
std::optional<std::string> shell_link_target(const Path& link);

// SHChangeNotify(SHCNE_ASSOCCHANGED): Explorer reads protocols and icons again.
void notify_associations_changed();

}  // namespace zelk::platform
