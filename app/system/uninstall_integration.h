#pragma once
// The uninstall as each OS runs it: what the app wrote into the user's profile, removed.
// Windows: the installed-apps entry, registry values, shell links, the program's files and the
// web view's data. Linux: desktop entries, the mimeapps.list line, the icon, the marker and the
// web view's data; the program itself belongs to the package manager.
#include <string>

#include "app/system/uninstall.h"
#include "platform/path.h"

namespace zelk {

// Windows: writes the installed-apps entry for the program at `program_path`, with `about_url` as
// its web address (nothing elsewhere).
void write_uninstall_entry(const std::string& program_path, const std::string& about_url);

// "--uninstall": returns the exit code (0 removed or not wanted, 1 something stayed).
// `dialogs` are shown unless `quiet`.
int uninstall(const std::string& program_path, const platform::Path& data_folder, bool quiet,
              const UninstallDialogs& dialogs = {});

// Windows: the remover copy's part, started by `uninstall` (nothing elsewhere).
void finish_uninstall(const std::string& waited_handle, const std::string& program_path);

}  // namespace zelk
