#pragma once
// The PowerShell command that makes the "ZelkVoice.lnk" shell links (Windows).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

inline constexpr char powershell_program[] = "powershell";

// `text` made safe inside a single-quoted PowerShell string. PowerShell ends such a string not
// only at "'" but also at the typographic single quotes U+2018, U+2019, U+201A and U+201B, so
// each of the five is doubled (PowerShell reads a doubled one as that one character).
std::string escape_single_quoted(std::string_view text);

// The script: one shortcut in the Programs folder, and one on the desktop when `with_desktop`.
// `program_folder` is the folder as text; nothing when the program path has none.
std::string shortcut_script(std::string_view program_path, const std::optional<std::string>& program_folder,
                            bool with_desktop);

// The six arguments after "powershell": -NoProfile -NonInteractive -WindowStyle Hidden -Command <script>.
std::vector<std::string> shortcut_powershell_arguments(std::string_view program_path,
                                                       const std::optional<std::string>& program_folder,
                                                       bool with_desktop);

}  // namespace zelk
