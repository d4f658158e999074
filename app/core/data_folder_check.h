#pragma once
// Whether the web view can keep its data where the app puts it, asked before the web view is built.
#include <string>

#include "platform/path.h"

namespace zelk {

enum class FolderCheck { usable, cannot_create, cannot_write };

// Creates `folder` with its missing parents and writes and removes a small probe file in it. As
// root, permissions stop nothing; a file where a folder should be still does.
FolderCheck check_writable_folder(const platform::Path& folder);

inline constexpr char unusable_data_folder_caption[] = "ZelkVoice";
// "ZelkVoice kann seinen Datenordner nicht anlegen oder nicht beschreiben: <folder>. Bitte die
// Schreibrechte prüfen."
std::string unusable_data_folder_text(const platform::Path& folder);

}  // namespace zelk
