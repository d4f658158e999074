/*
 * Binds the installer's operations to the platform layer, converting between UTF-8 text and
 * `platform::Path` at each call. A file that already holds the right bytes is left alone, so
 * repeating the installation also succeeds while that file cannot be written.
 */
#include "setup/installer_system.h"

#include "platform/files.h"
#include "platform/process.h"

namespace zelk::setup {

bool write_if_different(const std::string& path, std::string_view bytes) {
  const platform::Path file = platform::path_from_utf8(path);
  // A missing or unreadable file gives no `current` and goes on to the write, as differing content
  // does.
  if (const auto current = platform::read_file(file); current && *current == bytes) return true;
  // Both payloads are programs.
  return platform::write_file(file, bytes, platform::FileMode::program);
}

InstallerSystem system_installer(std::function<void(const std::string& text)> show_error) {
  InstallerSystem system;
  // The result is dropped because this operation returns nothing to the installer.
  system.create_folders = [](const std::string& folder) { (void)platform::create_folders(platform::path_from_utf8(folder)); };
  system.final_path = [](const std::string& path) -> std::optional<std::string> {
    const std::optional<platform::Path> final = platform::final_path(platform::path_from_utf8(path));
    if (!final) return std::nullopt;
    return platform::path_to_utf8(*final);
  };
  system.write_if_different = write_if_different;
  system.exists = [](const std::string& path) { return platform::path_exists(platform::path_from_utf8(path)); };
  // No special creation flags: the app opens its own window.
  system.start = [](const std::string& program, const std::vector<std::string>& arguments) {
    return platform::start_process({program, arguments, false});
  };
  system.show_error = std::move(show_error);
  return system;
}

}  // namespace zelk::setup
