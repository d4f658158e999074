/*
 * Puts the two packed files into the data folder and starts the program from there. run_installer
 * goes through the file and process operations of InstallerSystem in order, and the helpers above
 * it work out paths, arguments and the error text without touching the disk. The check for the
 * same file has to come before the first write, and the installed-apps entry is written only once
 * both files are in place.
 */
#include "setup/installer.h"

#include "product/data_folder.h"

namespace zelk::setup {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The names of a path in order; a leading separator is a name of its own, so "/a" is not "a".
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> names;
  // For example, "/a//b/" gives "/", "a" and "b", while "C:\a" gives "C:" and "a". A leading
  // backslash is also stored as "/", so both spellings compare equal.
  if (!path.empty() && is_separator(path.front())) names.push_back("/");
  std::size_t start = 0;
  // Runs one step past the end so that the last name is closed too; the test for the end comes
  // first and keeps path[i] in range.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || is_separator(path[i])) {
      if (i > start) names.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return names;
}

}  // namespace

std::string join_path(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // An empty folder gets no separator, which would turn the name into a path from the root.
  if (!path.empty() && !is_separator(path.back())) path += platform::path_separator;
  path += name;
  return path;
}

std::optional<std::string> installer_target_folder(const std::optional<std::string>& local_app_data,
                                                   const std::optional<std::string>& temp_folder) {
  // Any variable but LOCALAPPDATA counts as unset, so the shared folder rules see only what the
  // caller passed in.
  const auto environment = [&](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "LOCALAPPDATA") return local_app_data;
    return std::nullopt;
  };
  std::optional<platform::Path> temp;
  if (temp_folder) temp = platform::path_from_utf8(*temp_folder);
  const std::optional<platform::Path> folder = product::data_folder(environment, temp, {});
  if (!folder) return std::nullopt;
  return platform::path_to_utf8(*folder);
}

bool is_same_file(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b || a->empty() || b->empty()) return false;
  return components(*a) == components(*b);
}

std::optional<std::string> setup_error(bool program_ok, bool loader_ok) {
  if (program_ok && loader_ok) return std::nullopt;
  return std::string(setup_failed_message);
}

std::vector<std::string> handed_on_arguments(const std::vector<std::string>& installer_arguments) {
  // An empty list has no name to skip, and begin() + 1 would be past its end.
  if (installer_arguments.empty()) return {};
  return std::vector<std::string>(installer_arguments.begin() + 1, installer_arguments.end());
}

InstallerOutcome run_installer(const std::optional<std::string>& target_folder, const std::string& installer_path,
                               const std::vector<std::string>& installer_arguments, const InstallerPayloads& payloads,
                               const InstallerSystem& system) {
  if (!target_folder) {
    system.show_error(setup_failed_message);
    return InstallerOutcome::setup_failed;
  }
  // Reports no result; a folder that could not be made shows up when the writes below fail.
  system.create_folders(*target_folder);
  const std::string program_file = join_path(*target_folder, program_file_name);

  // A copy of the installer stored as the program and started from there must not overwrite itself.
  if (is_same_file(system.final_path(installer_path), system.final_path(program_file))) {
    return InstallerOutcome::same_file;
  }

  // Both writes are always attempted before deciding.
  const bool loader_ok = system.write_if_different(join_path(*target_folder, loader_file_name), payloads.loader);
  // A program that cannot be replaced (typically because it runs) is started as it is.
  const bool program_ok = system.write_if_different(program_file, payloads.program) || system.exists(program_file);
  // The loader has no fallback like the program's: if its write fails, set-up ends here even when
  // an older loader exists.
  if (const auto error = setup_error(program_ok, loader_ok)) {
    system.show_error(*error);
    return InstallerOutcome::setup_failed;
  }
  if (system.write_uninstall_entry) {
    // The size is that of the unpacked payloads: 100 and 900 bytes give 1000.
    system.write_uninstall_entry(program_file, payloads.loader.size() + payloads.program.size());
  }
  if (!system.start(program_file, handed_on_arguments(installer_arguments))) {
    system.show_error(start_failed_message);
    return InstallerOutcome::start_failed;
  }
  return InstallerOutcome::started;
}

}  // namespace zelk::setup
