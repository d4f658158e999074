#pragma once
// The app's place in the user's profile: the zelkvoice: protocol, shortcuts, autostart.
// Windows: registry values under HKEY_CURRENT_USER and shell links made by PowerShell.
// Linux: freedesktop desktop entries. Every failure is silent.
#include <string>

namespace zelk {

void register_url_protocol(const std::string& program_path);
void create_shortcuts(const std::string& program_path, bool with_desktop);
void set_autostart(const std::string& program_path, bool on);

}  // namespace zelk
