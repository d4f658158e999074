#include "app/system/system_integration.h"

#include <system_error>

#include "app/core/folders.h"
#include "app/system/desktop_entry.h"
#include "app/system/mimeapps.h"
#include "app/system/xdg_folders.h"
#include "platform/environment.h"
#include "platform/files.h"

// The freedesktop counterparts of the Windows registry values and shell links: desktop entries in
// $XDG_DATA_HOME/applications, the default handler in $XDG_CONFIG_HOME/mimeapps.list, the autostart
// entry in $XDG_CONFIG_HOME/autostart. Every failure is silent, as on Windows.
namespace zelk {
namespace {

using platform::environment_variable;
using platform::FileMode;
using platform::write_file_atomically;

namespace fs = std::filesystem;

constexpr FileMode entry_mode = FileMode::data;
// Desktop folders only run launchers that are marked executable.
constexpr FileMode executable_entry_mode = FileMode::program;

// The whole file; empty text when it does not exist; nothing when it exists but cannot be read.
std::optional<std::string> read_file_or_empty(const fs::path& path) {
  if (std::optional<std::string> content = platform::read_file(path)) return content;
  std::error_code error;
  if (fs::status(path, error).type() == fs::file_type::not_found) return std::string();
  return std::nullopt;
}

std::optional<XdgFolders> user_folders() {
  return xdg_folders([](const char* name) { return environment_variable(name); });
}

std::string folder_text(const std::string& program_path) {
  const auto folder = program_folder(program_path);
  return folder ? path_to_utf8(*folder) : std::string();
}

// A dotfile manager's symlink stays a symlink: the file it points at is replaced instead.
fs::path write_target(const fs::path& path) {
  std::error_code error;
  if (!fs::is_symlink(path, error)) return path;
  const fs::path target = fs::canonical(path, error);
  return error ? path : target;
}

enum class EntryWrite { already_in_place, written, failed };

// An entry that already reads as it should is left alone: the handler is rewritten at every start.
EntryWrite write_entry(const fs::path& path, const std::string& content, FileMode mode) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  const std::optional<std::string> current = read_file_or_empty(path);
  if (!error && fs::is_regular_file(status) && current == content && (status.permissions() & fs::perms::mask) == fs::perms(static_cast<unsigned>(mode))) {
    return EntryWrite::already_in_place;
  }
  return write_file_atomically(path, content, mode) ? EntryWrite::written : EntryWrite::failed;
}

void make_default_handler(const XdgFolders& folders) {
  const fs::path list = folders.config_home / "mimeapps.list";
  // The user's list is written into in place: a link to it, a hard link, its mode and owner stay.
  // An unreadable one is left alone rather than replaced by one holding only our line.
  const platform::FileEdit edit = platform::edit_file_in_place(list, [](const std::string& text) {
    return set_default_application(text, url_scheme_mime_type, url_handler_entry_name);
  });
  if (edit != platform::FileEdit::missing) return;
  const std::string created = set_default_application("", url_scheme_mime_type, url_handler_entry_name);
  (void)write_file_atomically(write_target(list), created, entry_mode);
}

void install_icon(const std::string& program_path, const XdgFolders& folders) {
  const auto folder = program_folder(program_path);
  if (!folder) return;
  const std::optional<std::string> icon = read_file_or_empty(*folder / shipped_icon_file_name);
  if (!icon || icon->empty()) return;
  (void)write_entry(installed_icon_path(folders.data_home), *icon, entry_mode);
}

// The launcher a package installed, where the desktop looks for it (the first one of that name
// wins): when it starts this very program and opens the links, a launcher or handler of the user's
// own would only shadow it and outlive the package.
bool packaged_launcher_serves(const XdgFolders& folders, const std::string& program_path) {
  for (const fs::path& folder : folders.data_dirs) {
    const fs::path entry = folder / "applications" / launcher_entry_name;
    std::error_code error;
    if (!fs::exists(entry, error)) continue;
    const std::optional<std::string> text = read_file_or_empty(entry);
    return text && entry_serves_program(*text, program_path);
  }
  return false;
}

}  // namespace

void register_url_protocol(const std::string& program_path) {
  const auto folders = user_folders();
  if (!folders || packaged_launcher_serves(*folders, program_path)) return;
  const EntryWrite handler = write_entry(folders->data_home / "applications" / url_handler_entry_name,
                                         url_handler_entry(program_path), entry_mode);
  // A default naming an entry that is not there would leave zelkvoice: links with no handler at all.
  if (handler != EntryWrite::failed) make_default_handler(*folders);
}

void create_shortcuts(const std::string& program_path, bool with_desktop) {
  const auto folders = user_folders();
  if (!folders) return;
  const std::string entry = launcher_entry(program_path, folder_text(program_path));
  if (!packaged_launcher_serves(*folders, program_path)) {
    install_icon(program_path, *folders);
    (void)write_entry(folders->data_home / "applications" / launcher_entry_name, entry, entry_mode);
  }
  if (with_desktop) {
    const std::optional<std::string> user_dirs = read_file_or_empty(folders->config_home / "user-dirs.dirs");
    const fs::path desktop = desktop_folder(user_dirs.value_or(std::string()), folders->home);
    (void)write_entry(desktop / launcher_entry_name, entry, executable_entry_mode);
  }
}

void set_autostart(const std::string& program_path, bool on) {
  const auto folders = user_folders();
  if (!folders) return;
  const fs::path entry = folders->config_home / "autostart" / launcher_entry_name;
  if (on) {
    (void)write_entry(entry, autostart_entry(program_path, folder_text(program_path)), entry_mode);
  } else {
    std::error_code error;
    fs::remove(entry, error);
  }
}

}  // namespace zelk
