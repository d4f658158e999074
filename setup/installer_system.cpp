#include "setup/installer_system.h"

#include <system_error>

#include "app/core/folders.h"
#include "platform/installer_files.h"
#include "platform/process.h"

namespace zelk::setup {

bool write_if_different(const std::filesystem::path& path, std::string_view bytes) {
  if (const auto current = platform::read_whole_file(path); current && *current == bytes) return true;
  return platform::write_whole_file(path, bytes);
}

InstallerSystem system_installer(std::function<void(const std::string& text)> show_error) {
  InstallerSystem system;
  system.create_folders = [](const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
  };
  system.final_path = [](const std::filesystem::path& path) { return platform::final_path(path); };
  system.write_if_different = [](const std::filesystem::path& path, std::string_view bytes) {
    return write_if_different(path, bytes);
  };
  system.exists = [](const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::status(path, error));
  };
  // No special creation flags: the app opens its own window.
  system.start = [](const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    return platform::start_process({path_to_utf8(program), arguments, false});
  };
  system.show_error = std::move(show_error);
  return system;
}

}  // namespace zelk::setup
