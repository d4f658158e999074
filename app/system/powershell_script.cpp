/*
 * Builds the PowerShell arguments that create the shell links, as text only: nothing here starts a
 * process. The script embeds its paths in single-quoted literals, so each path goes through the
 * escaping before it is joined in.
 */
#include "app/system/powershell_script.h"

#include "product/names.h"

namespace zelk {
namespace {

// U+2018..U+201B in UTF-8: E2 80 98..9B.
bool is_typographic_single_quote(std::string_view text, std::size_t pos) {
  // The length check comes first, so a sequence cut off at the end of the text counts as no quote
  // and the bytes read are always there. The casts matter where char is signed: 0xE2 would
  // otherwise compare as a negative number.
  return pos + 2 < text.size() && static_cast<unsigned char>(text[pos]) == 0xE2 &&
         static_cast<unsigned char>(text[pos + 1]) == 0x80 && static_cast<unsigned char>(text[pos + 2]) >= 0x98 &&
         static_cast<unsigned char>(text[pos + 2]) <= 0x9B;
}

}  // namespace

std::string escape_single_quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'') {
      out += "''";
    } else if (is_typographic_single_quote(text, i)) {
      const std::string_view quote = text.substr(i, 3);
      out += quote;
      out += quote;
      // With the loop's own increment this passes all three bytes of the quote.
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string shortcut_script(std::string_view program_path, const std::optional<std::string>& program_folder,
                            bool with_desktop) {
  const std::string target = escape_single_quoted(program_path);
  const std::string folder = program_folder ? escape_single_quoted(*program_folder) : std::string();
  const char* folders = with_desktop
                            ? "[Environment]::GetFolderPath('Programs'),[Environment]::GetFolderPath('Desktop')"
                            : "[Environment]::GetFolderPath('Programs')";
  std::string script = "$w=New-Object -ComObject WScript.Shell;foreach($p in @(";
  script += folders;
  script += ")){$s=$w.CreateShortcut((Join-Path $p '";
  script += product::shortcut_file_name;
  script += "'));$s.TargetPath='";
  script += target;
  script += "';$s.WorkingDirectory='";
  script += folder;
  script += "';$s.IconLocation='";
  script += target;
  // The index sits inside the same literal as the path: C:\a.exe gives 'C:\a.exe,0', the first
  // icon in the program.
  script += ",0';$s.Save()}";
  return script;
}

std::vector<std::string> shortcut_powershell_arguments(std::string_view program_path,
                                                       const std::optional<std::string>& program_folder,
                                                       bool with_desktop) {
  // The script stays last, since PowerShell takes everything after -Command as the command.
  return {"-NoProfile", "-NonInteractive", "-WindowStyle",
          "Hidden",     "-Command",        shortcut_script(program_path, program_folder, with_desktop)};
}

}  // namespace zelk
