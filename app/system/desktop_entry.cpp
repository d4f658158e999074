#include "app/system/desktop_entry.h"

#include <optional>

#include "app/core/text.h"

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

// The first argument of an Exec value: quoted with '\' escapes, or up to the first blank; "%%"
// stands for '%'. Nothing when a quote is not closed.
std::optional<std::string> exec_program(std::string_view exec) {
  std::string out;
  std::size_t i = 0;
  const bool quoted = !exec.empty() && exec.front() == '"';
  if (quoted) i = 1;
  for (; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted && c == '"') return out;
    if (!quoted && (c == ' ' || c == '\t')) return out;
    if (quoted && c == '\\' && i + 1 < exec.size()) {
      out += exec[++i];
    } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
      out += '%';
      ++i;
    } else {
      out += c;
    }
  }
  if (quoted) return std::nullopt;
  return out;
}

bool lists_item(std::string_view list, std::string_view item) {
  while (!list.empty()) {
    const std::size_t end = list.find(';');
    if (trim_blanks(list.substr(0, end)) == item) return true;
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return false;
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

bool entry_serves_program(std::string_view entry_text, std::string_view program_path) {
  bool in_main_group = false;
  std::optional<std::string> program;
  bool opens_links = false;
  bool hidden = false;
  while (!entry_text.empty()) {
    const std::size_t end = entry_text.find('\n');
    const std::string_view line = trim_blanks(entry_text.substr(0, end));
    entry_text.remove_prefix(end == std::string_view::npos ? entry_text.size() : end + 1);
    if (!line.empty() && line.front() == '[') {
      in_main_group = line == "[Desktop Entry]";
      continue;
    }
    const std::size_t equals = line.find('=');
    if (!in_main_group || equals == std::string_view::npos) continue;
    const std::string_view key = trim_blanks(line.substr(0, equals));
    const std::string_view value = trim_blanks(line.substr(equals + 1));
    if (key == "Exec") program = exec_program(value);
    if (key == "MimeType") opens_links = lists_item(value, url_scheme_mime_type);
    if (key == "Hidden") hidden = value == "true";
  }
  return program && *program == program_path && opens_links && !hidden;
}

}  // namespace zelk
