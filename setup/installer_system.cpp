#include "setup/installer_system.h"

#include "platform/installer_files.h"
#include "platform/process.h"

namespace zelk::setup {

bool write_if_different(const std::string& path, std::string_view bytes) {
  if (const auto current = platform::read_whole_file(path); current && *current == bytes) return true;
  return platform::write_whole_file(path, bytes);
}

InstallerSystem system_installer(std::function<void(const std::string& text)> show_error) {
  InstallerSystem system;
  system.create_folders = platform::create_folders;
  system.final_path = platform::final_path;
  system.write_if_different = write_if_different;
  system.exists = platform::path_exists;
  // No special creation flags: the app opens its own window.
  system.start = [](const std::string& program, const std::vector<std::string>& arguments) {
    return platform::start_process({program, arguments, false});
  };
  system.show_error = std::move(show_error);
  return system;
}

}  // namespace zelk::setup
