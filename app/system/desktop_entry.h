#pragma once
// Freedesktop desktop entries for the Linux program: the zelkvoice: URL handler, the launcher and
// the autostart entry.
#include <string>
#include <string_view>

namespace zelk {

inline constexpr char url_handler_entry_name[] = "zelkvoice-url-handler.desktop";
inline constexpr char launcher_entry_name[] = "ZelkVoice.desktop";
inline constexpr char url_scheme_mime_type[] = "x-scheme-handler/zelkvoice";
inline constexpr char icon_name[] = "zelkvoice";
// The Linux program ships its icon beside itself; the launcher names it by its theme name.
inline constexpr char shipped_icon_file_name[] = "zelkvoice.png";

// One argument of an Exec key, before the key file's own escaping: double-quoted when it holds a
// reserved character (or is empty), with '"', '`', '$' and '\' escaped inside the quotes, and
// every '%' written "%%" so that no part of a path reads as a field code.
std::string quote_exec_argument(std::string_view argument);

// A value of type string in a key file: '\' becomes "\\", new line, tab and carriage return
// become "\n", "\t" and "\r", and a leading space "\s".
std::string escape_key_file_value(std::string_view value);

// The complete entries; `program_folder` may be empty (no working directory then).
std::string url_handler_entry(std::string_view program_path);
std::string launcher_entry(std::string_view program_path, std::string_view program_folder);
std::string autostart_entry(std::string_view program_path, std::string_view program_folder);

// Whether a desktop entry's text (a launcher a package put into the system's folders) starts
// `program_path` and opens zelkvoice: links: its Exec begins with the program, its MimeType lists
// the scheme, and it is not hidden. The program then writes no launcher or handler of its own.
bool entry_serves_program(std::string_view entry_text, std::string_view program_path);

// Whether a desktop entry's text starts `program_path`: its Exec line names it as the command, the
// way the entries above write it. Entries that run another program are not the app's to remove.
bool desktop_entry_runs(std::string_view entry_text, std::string_view program_path);

}  // namespace zelk
