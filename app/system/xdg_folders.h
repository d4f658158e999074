#pragma once
// The freedesktop base folders of the user, for the Linux program.
#include "platform/path.h"
#include <optional>
#include <string_view>
#include <vector>

#include "app/core/folders.h"

namespace zelk {

struct XdgFolders {
  platform::Path home;
  platform::Path data_home;    // $XDG_DATA_HOME, else $HOME/.local/share
  platform::Path config_home;  // $XDG_CONFIG_HOME, else $HOME/.config
  // The system's data folders in the order the desktop searches them: $XDG_DATA_DIRS (its
  // absolute entries), else /usr/local/share and /usr/share.
  std::vector<platform::Path> data_dirs;
};

// Relative or empty values count as unset, as the base-directory rules say. Nothing without an
// absolute $HOME.
std::optional<XdgFolders> xdg_folders(const EnvironmentLookup& environment);

// XDG_DESKTOP_DIR from the text of user-dirs.dirs ("$HOME/..." or an absolute path, in double
// quotes, '\' escaping the next character); $HOME/Desktop when it is not given there.
platform::Path desktop_folder(std::string_view user_dirs_text, const platform::Path& home);

// Where the program puts its icon for the launcher: the user's hicolor theme, 64 pixels.
platform::Path installed_icon_path(const platform::Path& data_home);

}  // namespace zelk
