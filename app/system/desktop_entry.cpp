#include "app/system/desktop_entry.h"

namespace zelk {
namespace {

constexpr std::string_view reserved_characters = " \t\n\"'\\><~|&;$*?#()`";

std::string entry_head(std::string_view exec_line) {
  std::string out =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Version=1.0\n"
      "Name=ZelkVoice\n"
      "Icon=";
  out += icon_name;
  out += "\nExec=";
  out += escape_key_file_value(exec_line);
  out += "\nTerminal=false\n";
  return out;
}

std::string working_folder_line(std::string_view program_folder) {
  if (program_folder.empty()) return {};
  return "Path=" + escape_key_file_value(program_folder) + "\n";
}

}  // namespace

std::string quote_exec_argument(std::string_view argument) {
  const bool needs_quotes = argument.empty() || argument.find_first_of(reserved_characters) != std::string_view::npos;
  std::string out;
  if (needs_quotes) out += '"';
  for (const char c : argument) {
    if (c == '%') {
      out += "%%";
      continue;
    }
    if (needs_quotes && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
  }
  if (needs_quotes) out += '"';
  return out;
}

std::string escape_key_file_value(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case ' ':
        out += i == 0 ? "\\s" : " ";
        break;
      default:
        out += c;
    }
  }
  return out;
}

bool desktop_entry_runs(std::string_view entry_text, std::string_view program_path) {
  const std::string command = "Exec=" + escape_key_file_value(quote_exec_argument(program_path));
  while (!entry_text.empty()) {
    const std::size_t end = entry_text.find('\n');
    std::string_view line = entry_text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with(command) && (line.size() == command.size() || line[command.size()] == ' ')) return true;
    if (end == std::string_view::npos) break;
    entry_text.remove_prefix(end + 1);
  }
  return false;
}

std::string url_handler_entry(std::string_view program_path) {
  return entry_head(quote_exec_argument(program_path) + " %u") +
         "NoDisplay=true\n"
         "MimeType=" +
         std::string(url_scheme_mime_type) + ";\n";
}

std::string launcher_entry(std::string_view program_path, std::string_view program_folder) {
  return entry_head(quote_exec_argument(program_path)) + working_folder_line(program_folder) +
         "Categories=Network;Chat;\n";
}

std::string autostart_entry(std::string_view program_path, std::string_view program_folder) {
  return entry_head(quote_exec_argument(program_path) + " --tray") + working_folder_line(program_folder) +
         "NoDisplay=true\n";
}

}  // namespace zelk
